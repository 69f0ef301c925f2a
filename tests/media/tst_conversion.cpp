// The converter end to end: real inputs of every container the site serves,
// converted by the FFmpeg libraries and judged by ffprobe.
#include "AudioTranscoder.h"
#include "FFEncoder.h"
#include "HermeticEnv.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>

#include <memory>
#include <vector>

using namespace MediaFixtures;

Q_DECLARE_METATYPE(TOutputOptions)

namespace {

// Bit rates are given in kbit/s and stored in bit/s, so 192 becomes 192000. A kbps of 0 leaves
// AudioBitrate at 0, the case of no chosen rate.
TOutputOptions Mp3Options(const QString& outFile, int kbps)
{
    TOutputOptions options;
    options.FileName = outFile;
    options.FileExt = QStringLiteral(".mp3");
    options.AudioChannels = 2;
    options.AudioSampleRate = 44100;
    options.AudioBitrate = kbps * 1000;
    options.DisableVideo = true;
    return options;
}

} // namespace

class TestConversion : public QObject
{
    Q_OBJECT

private:
    // Runs one task on an encoder and waits for its report.
    TTerminateInfo Convert(const QString& inFile, const TOutputOptions& output)
    {
        TFFEncoder encoder;
        std::vector<TTerminateInfo> reports;
        encoder.SetOnTerminate(
            [&reports](TFFEncoder*, const TTerminateInfo& info) { reports.push_back(info); });
        const int index = encoder.AddTask(inFile, TInputOptions{inFile, QString()});
        // The test macros leave the enclosing function with a plain return, which Convert cannot
        // do because it returns a value. Inside this void lambda a failed check is recorded and
        // control goes on to the return below.
        [&] {
            QCOMPARE(index, 0);
            QVERIFY(encoder.SetOutputFile(index, output.FileName, output));
            QVERIFY(encoder.Start(0));
            // The macro keeps processing events while it waits, for up to 120 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(reports.size() == 1, 120000);
        }();
        // If no report came, the failure is already recorded and a default-constructed value goes
        // back to the caller.
        return reports.empty() ? TTerminateInfo() : reports.front();
    }

    // The 9 bytes after a Xing/Info tag's frames, size, table and quality.
    static QByteArray EncoderField(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        // The header sits in the first audio frame, so 4096 bytes reach it as long as no large tag
        // stands in front.
        const QByteArray head = file.read(4096);
        // LAME-style headers are marked "Info" at constant rate and "Xing" at variable rate, so
        // both have to be tried.
        qsizetype tag = head.indexOf("Info");
        if (tag < 0)
            tag = head.indexOf("Xing");
        // The offset is 4 bytes of marker, 4 of flags, 4 of frame count, 4 of size, 100 of seek
        // table and 4 of quality, 120 in all. It holds only when all four optional fields are
        // present.
        return tag < 0 ? QByteArray() : head.mid(tag + 120, 9);
    }

    // Makes an input in m_dir unless a file of that name exists already, so one name must stand
    // for one set of arguments. A failure is only a warning, and the path is returned either way:
    // callers check that the file exists.
    QString Fixture(const QString& name, const QStringList& args)
    {
        const QString path = m_dir + QLatin1Char('/') + name;
        QString error;
        if (!QFile::exists(path) && !Make(path, args, &error))
            qWarning("fixture %s: %s", qPrintable(name), qPrintable(error));
        return path;
    }

    // Held for the life of the test object, since m_dir lies under its root.
    std::unique_ptr<HermeticEnv> m_env;
    QString m_dir;
    QString m_tone5;

private slots:
    void initTestCase()
    {
        // The order matters: the folder must exist before Fixture writes into it, and the
        // libraries are loaded before the first encoder is used. If a check here fails, Qt Test
        // skips the test slots.
        m_env = std::make_unique<HermeticEnv>();
        m_dir = m_env->Root() + QLatin1String("/media");
        QVERIFY(QDir().mkpath(m_dir));
        QVERIFY(TFFEncoder::LoadAVLib(QString()));
        m_tone5 =
            Fixture(QStringLiteral("tone5.m4a"), Tone(5) << QStringLiteral("-c:a") << QStringLiteral("aac"));
        QVERIFY(QFile::exists(m_tone5));
    }

    void containers_data()
    {
        // The name serves for the input and, with ".mp3" added, for the output. It must differ
        // from row to row, or Fixture would hand back an earlier row's file.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        const QStringList aac{QStringLiteral("-c:a"), QStringLiteral("aac")};
        QTest::newRow("m4a aac") << "in.m4a" << (Tone(3) + aac);
        // Picture comes first so that the -ac from Tone follows the last input. -shortest ends the
        // file with the shorter of the two streams.
        QTest::newRow("mp4 video+aac")
            << "in.mp4" << (Picture(3) + Tone(3) + QStringList{"-c:v", "mpeg4", "-c:a", "aac", "-shortest"});
        QTest::newRow("webm opus") << "opus.webm" << (Tone(3) + QStringList{"-c:a", "libopus"});
        QTest::newRow("webm video+vorbis")
            << "vorbis.webm"
            << (Picture(3) + Tone(3) + QStringList{"-c:v", "libvpx", "-c:a", "libvorbis", "-shortest"});
        // FLV has no code for MP3 at 48000 Hz, the default of Tone, so this row asks for 22050.
        // AAC carries its rate in its own data, which lets the next row keep the default.
        QTest::newRow("flv video+mp3")
            << "in.flv"
            << (Picture(3) + Tone(3, 22050) + QStringList{"-c:v", "flv1", "-c:a", "libmp3lame", "-shortest"});
        QTest::newRow("flv aac") << "aac.flv" << (Tone(3) + aac);
        QTest::newRow("mp3 mono 22050")
            << "in.mp3" << (Tone(3, 22050, 1) + QStringList{"-c:a", "libmp3lame"});
        QTest::newRow("wav mono 8000") << "in.wav" << (Tone(3, 8000, 1) + QStringList{"-c:a", "pcm_s16le"});
        QTest::newRow("wav 5.1 96000")
            << "surround.wav" << (Tone(3, 96000, 6) + QStringList{"-c:a", "pcm_s24le"});
    }

    // Whatever the container, codec, channel count and rate: a stereo 44.1 kHz
    // MP3 of the same length, with the video left out.
    void containers()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, args);
        const QString in = Fixture(name, args);
        QVERIFY(QFile::exists(in));
        // The suffix is added, not exchanged: "in.mp3" becomes "in.mp3.mp3", so the output cannot
        // overwrite its input.
        const QString out = m_dir + QLatin1String("/") + name + QLatin1String(".mp3");
        const TTerminateInfo info = Convert(in, Mp3Options(out, 192));
        QVERIFY2(info.Finished, qPrintable(info.ExceptionMsg));
        QCOMPARE(info.TaskIndex, 0);
        QVERIFY(!info.Exception);
        const TProbe probe = Probe(out);
        QVERIFY(probe.Ok);
        QCOMPARE(probe.FormatName, QStringLiteral("mp3"));
        QCOMPARE(probe.Codec, QStringLiteral("mp3"));
        QCOMPARE(probe.AudioStreams, 1);
        QCOMPARE(probe.VideoStreams, 0);
        QCOMPARE(probe.Channels, 2);
        QCOMPARE(probe.SampleRate, 44100);
        QCOMPARE(probe.BitRate, 192000);
        // An MP3 is made of whole frames of 1152 samples, about 26 ms at 44100 Hz, and the encoder
        // adds some delay, so the length cannot match exactly.
        QVERIFY2(qAbs(probe.Duration - 3.0) < 0.1, qPrintable(QString::number(probe.Duration)));
        // The file has the permissions of any new file here, not a private
        // temporary file's.
        const QString plain = m_dir + QLatin1String("/plain");
        // An ordinary file made by the same process in the same folder shows which permissions the
        // current umask gives, so no fixed mode has to be written here.
        HermeticEnv::WriteFile(plain, QByteArray());
        QCOMPARE(QFile::permissions(out), QFile::permissions(plain));
        // The converter's own temporary file is gone.
        QVERIFY(!QDir(m_dir).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden).size());
    }

    void bitRates_data()
    {
        QTest::addColumn<int>("kbps");
        QTest::addColumn<int>("expected");
        for (int kbps : {64, 128, 192, 320})
            QTest::addRow("%d kbit/s", kbps) << kbps << kbps;
        // A task whose bit rate was never chosen gets the encoder's default.
        QTest::newRow("0 kbit/s") << 0 << 128;
    }

    // Constant bit rate: the stream's nominal rate, and the file's size over
    // its length agreeing with it.
    void bitRates()
    {
        QFETCH(int, kbps);
        QFETCH(int, expected);
        const QString out = m_dir + QStringLiteral("/rate%1.mp3").arg(kbps);
        const TTerminateInfo info = Convert(m_tone5, Mp3Options(out, kbps));
        QVERIFY2(info.Finished, qPrintable(info.ExceptionMsg));
        const TProbe probe = Probe(out);
        // The cast gives both sides the same type, as QCOMPARE requires.
        QCOMPARE(probe.BitRate, qint64(expected) * 1000);
        // Bytes times 8 over seconds gives bit/s. At 64 kbit/s five seconds are about 40000 bytes,
        // and the 3 percent allowed, some 1200 bytes, leaves room for headers and whole frames.
        const double average = QFileInfo(out).size() * 8.0 / probe.Duration;
        QVERIFY2(qAbs(average - expected * 1000.0) < expected * 1000.0 * 0.03,
                 qPrintable(QString::number(average)));
    }

    // The encoder header (LAME tag) of the first frame names the encoder as
    // the ffmpeg tool's own files do, constant rate and variable alike.
    void encoderNamedLikeTheTool_data()
    {
        QTest::addColumn<int>("kbps"); // 0: best (VBR)
        QTest::addColumn<QStringList>("toolArgs");
        QTest::newRow("constant rate") << 128 << QStringList{"-c:a", "libmp3lame", "-b:a", "128k"};
        QTest::newRow("best (VBR)") << 0 << QStringList{"-c:a", "libmp3lame", "-q:a", "0"};
    }
    void encoderNamedLikeTheTool()
    {
        QFETCH(int, kbps);
        QFETCH(QStringList, toolArgs);
        const QString ours = m_dir + QStringLiteral("/named%1.mp3").arg(kbps);
        TOutputOptions options = Mp3Options(ours, kbps);
        // Setting the quality to 0 is what makes this the variable rate case. In bitRates a kbps
        // of 0 without a quality is expected to give a constant 128 kbit/s.
        if (kbps == 0) {
            options.AudioBitrate = 0;
            options.AudioVbrQuality = 0;
        }
        const TTerminateInfo info = Convert(m_tone5, options);
        QVERIFY2(info.Finished, qPrintable(info.ExceptionMsg));
        const QString tool = m_dir + QStringLiteral("/tool%1.mp3").arg(kbps);
        QString error;
        // Both files come from the same input. Leaving out the ID3v2 tag puts the first frame at
        // the start of the tool's file, where EncoderField looks for it.
        QVERIFY2(Make(tool, QStringList{"-i", m_tone5, "-id3v2_version", "0"} + toolArgs, &error),
                 qPrintable(error));
        const QByteArray name = EncoderField(ours);
        QCOMPARE(name, EncoderField(tool));
        // Two files without a header would both give an empty field and compare equal, so the
        // content is checked too.
        QVERIFY2(name.startsWith("Lavc"), name.constData());
    }

    void timeLimits_data()
    {
        // Times are in microseconds, so 2000000 is 2 s. A length of 0 means no limit: from 4 s
        // into the 5 s tone, 1 s remains.
        QTest::addColumn<qint64>("startUs");
        QTest::addColumn<qint64>("lengthUs");
        QTest::addColumn<double>("expected");
        QTest::newRow("0 converts all") << qint64(0) << qint64(0) << 5.0;
        QTest::newRow("2 s of 5") << qint64(0) << qint64(2000000) << 2.0;
        QTest::newRow("limit beyond the end") << qint64(0) << qint64(60000000) << 5.0;
        QTest::newRow("from 1 s, 2 s long") << qint64(1000000) << qint64(2000000) << 2.0;
        QTest::newRow("from 4 s to the end") << qint64(4000000) << qint64(0) << 1.0;
    }

    void timeLimits()
    {
        QFETCH(qint64, startUs);
        QFETCH(qint64, lengthUs);
        QFETCH(double, expected);
        // The rows share this output name, so each conversion after the first also has to replace
        // an existing file.
        const QString out = m_dir + QLatin1String("/limit.mp3");
        TOutputOptions options = Mp3Options(out, 128);
        options.TimeStart = startUs;
        options.TimeLength = lengthUs;
        const TTerminateInfo info = Convert(m_tone5, options);
        QVERIFY2(info.Finished, qPrintable(info.ExceptionMsg));
        const double duration = Probe(out).Duration;
        QVERIFY2(qAbs(duration - expected) < 0.1, qPrintable(QString::number(duration)));
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("damage"); // garbage, cut, wipe or empty
        const QStringList aac{QStringLiteral("-c:a"), QStringLiteral("aac")};
        QTest::newRow("missing file") << "missing.m4a" << QStringList() << QByteArray();
        QTest::newRow("empty file") << "empty.m4a" << QStringList() << QByteArray("empty");
        QTest::newRow("random bytes") << "noise.mp4" << QStringList() << QByteArray("garbage");
        // Bytes that are no media but whose first two fit a game's audio format:
        // decoded, they would give a minute of noise (a changed stream of the site's did).
        QTest::newRow("bytes that only look like audio")
            << "guess.m4a" << QStringList() << QByteArray("guess");
        QTest::newRow("m4a cut, index at the end") << "cut.m4a" << (Tone(5) + aac) << QByteArray("cut");
        QTest::newRow("m4a cut, index in front")
            << "cutfast.m4a" << (Tone(5) + aac + QStringList{"-movflags", "+faststart"}) << QByteArray("cut");
        QTest::newRow("webm cut") << "cut.webm" << (Tone(5) + QStringList{"-c:a", "libopus"})
                                  << QByteArray("cut");
        QTest::newRow("mp3 cut") << "cut.mp3" << (Tone(5) + QStringList{"-c:a", "libmp3lame"})
                                 << QByteArray("cut");
        QTest::newRow("header wiped")
            << "wiped.webm" << (Tone(5) + QStringList{"-c:a", "libopus"}) << QByteArray("wipe");
        QTest::newRow("video only") << "silent.mp4" << (Picture(2) + QStringList{"-c:v", "mpeg4"})
                                    << QByteArray();
    }

    // A conversion that cannot be done right ends unfinished, says why, and
    // leaves nothing under the target name (nor its temporary file).
    void badInput()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, damage);
        const QString folder = m_dir + QLatin1String("/bad-") + name;
        QVERIFY(QDir().mkpath(folder));
        const QString in = folder + QLatin1String("/") + name;
        if (!args.isEmpty()) {
            QString error;
            QVERIFY2(Make(in, args, &error), qPrintable(error));
        }
        if (damage == "empty") {
            HermeticEnv::WriteFile(in, QByteArray());
        } else if (damage == "garbage") {
            QByteArray bytes;
            for (int i = 0; i < 40000; ++i)
                bytes += char((i * 7919 + 13) % 251);
            HermeticEnv::WriteFile(in, bytes);
        } else if (damage == "guess") {
            QByteArray bytes("\x04\x00", 2);
            quint32 x = 2463534242u;
            for (int i = 0; i < 200000; ++i) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                bytes += char(x & 0xff);
            }
            HermeticEnv::WriteFile(in, bytes);
        } else if (damage == "cut") {
            QFile file(in);
            QVERIFY(file.resize(file.size() * 6 / 10));
        } else if (damage == "wipe") {
            QFile file(in);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.write(QByteArray(64, '\x5A'));
        }
        const QString out = folder + QLatin1String("/song.mp3");
        const TTerminateInfo info = Convert(in, Mp3Options(out, 128));
        QVERIFY(!info.Finished);
        QVERIFY(info.Exception);
        QVERIFY(!info.ExceptionMsg.isEmpty());
        qInfo("%s", qPrintable(info.ExceptionMsg));
        QVERIFY(!QFile::exists(out));
        QCOMPARE(OtherFiles(folder, {name}), QStringList());
    }

    void unwritableTarget()
    {
        // Missing folders are made; a folder that cannot be, because a file
        // holds its name, fails the song with the path in the reason.
        QFile blocker(m_dir + QLatin1String("/not-a-folder"));
        // Opening for writing creates the empty file that stands in the way of the folder.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString out = m_dir + QLatin1String("/not-a-folder/sub/song.mp3");
        const TTerminateInfo info = Convert(m_tone5, Mp3Options(out, 128));
        QVERIFY(!info.Finished);
        QVERIFY(info.ExceptionMsg.contains(QLatin1String("not-a-folder")));
    }

    void missingEncoder()
    {
        const QString out = m_dir + QLatin1String("/faac.mp4");
        TOutputOptions options = Mp3Options(out, 128);
        // The test depends on FFmpeg libraries built without this encoder. The message has to name
        // the codec that was asked for.
        options.AudioCodec = QStringLiteral("libfaac");
        const TTerminateInfo info = Convert(m_tone5, options);
        QVERIFY(!info.Finished);
        QVERIFY(info.ExceptionMsg.contains(QLatin1String("libfaac")));
        QVERIFY(!QFile::exists(out));
    }

    void cancelledBeforeWork()
    {
        const QString out = m_dir + QLatin1String("/cancelled.mp3");
        // The flag is set before the call, so the result does not depend on timing. ConvertAudio
        // is called directly here, without an encoder or its task list.
        const std::atomic<bool> cancel{true};
        const TTerminateInfo info =
            ConvertAudio(TInputOptions{m_tone5, QString()}, Mp3Options(out, 128), cancel);
        QVERIFY(!info.Finished);
        QVERIFY(!info.Exception);
        QVERIFY(info.ExceptionMsg.contains(QLatin1String("cancelled")));
        QVERIFY(!QFile::exists(out));
    }

    // Stop and destruction with a conversion in flight: the worker ends, its
    // temporary file goes, and nothing is reported to a destroyed encoder.
    void stopAndDestroyInFlight()
    {
        const QString folder = m_dir + QLatin1String("/inflight");
        QVERIFY(QDir().mkpath(folder));
        const QString in = folder + QLatin1String("/long.wav");
        QString error;
        // Two minutes of 16-bit mono at 22050 Hz are about 5.3 MB. The input must be long enough
        // for Stop to arrive before the conversion is done, or the check that it did not finish
        // would fail.
        QVERIFY2(Make(in, Tone(120, 22050, 1), &error), qPrintable(error));

        // Declared before the encoder, so it outlives it: the callback holds a reference to this
        // vector.
        std::vector<TTerminateInfo> reports;
        auto encoder = std::make_unique<TFFEncoder>();
        encoder->SetOnTerminate(
            [&reports](TFFEncoder*, const TTerminateInfo& info) { reports.push_back(info); });
        const QString out = folder + QLatin1String("/stopped.mp3");
        QCOMPARE(encoder->AddTask(in, TInputOptions{in, QString()}), 0);
        QVERIFY(encoder->SetOutputFile(0, out, Mp3Options(out, 128)));
        QVERIFY(encoder->Start(0));
        QVERIFY(encoder->IsRunning());
        // While a conversion runs the task list is locked: AddTask answers -1 and ClearTasks
        // returns false. Both checks therefore have to stand before Stop.
        QCOMPARE(encoder->AddTask(in, TInputOptions{in, QString()}), -1);
        QVERIFY(!encoder->ClearTasks());
        encoder->Stop();
        QTRY_VERIFY_WITH_TIMEOUT(reports.size() == 1, 60000);
        QVERIFY(!reports[0].Finished);
        QVERIFY(!reports[0].Exception);
        QVERIFY(!QFile::exists(out));

        // The task is still listed after Stop, so it can be started again without being added
        // anew.
        QVERIFY(encoder->Start(0));
        encoder.reset();
        // Delivers whatever the second run may have queued for this thread. The count must stay at
        // 1, the report of the stopped first run.
        QCoreApplication::processEvents();
        QCOMPARE(reports.size(), size_t(1));
        // Neither the stopped nor the destroyed run may leave a file, so the temporary one must be
        // gone by the time the destructor returns.
        QCOMPARE(OtherFiles(folder, {QStringLiteral("long.wav")}), QStringList());
    }

    // Separate encoders convert at the same time, each reporting its own task.
    void concurrentConversions()
    {
        std::vector<std::unique_ptr<TFFEncoder>> encoders;
        std::vector<QString> outputs;
        // A plain int without a lock, so the callbacks have to run on the test's own thread,
        // during the event processing of the wait below.
        int finished = 0;
        for (int i = 0; i < 3; ++i) {
            auto encoder = std::make_unique<TFFEncoder>();
            encoder->SetOnTerminate([&finished](TFFEncoder*, const TTerminateInfo& info) {
                if (info.Finished)
                    ++finished;
            });
            const QString out = m_dir + QStringLiteral("/parallel%1.mp3").arg(i);
            QCOMPARE(encoder->AddTask(m_tone5, TInputOptions{m_tone5, QString()}), 0);
            // The shift gives 64, 128 and 256 kbit/s. Different rates make a mix-up between
            // encoders visible in the probed files.
            QVERIFY(encoder->SetOutputFile(0, out, Mp3Options(out, 64 << i)));
            outputs.push_back(out);
            encoders.push_back(std::move(encoder));
        }
        // Starting only after all three are set up lets the conversions overlap.
        for (auto& encoder : encoders)
            QVERIFY(encoder->Start(0));
        // Only successes are counted, so a failed conversion shows up here as a timeout.
        QTRY_COMPARE_WITH_TIMEOUT(finished, 3, 120000);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(Probe(outputs[size_t(i)]).BitRate, qint64(64 << i) * 1000);
    }

    // Tasks of one encoder run in order, each reported with its index.
    void severalTasks()
    {
        TFFEncoder encoder;
        std::vector<TTerminateInfo> reports;
        encoder.SetOnTerminate(
            [&reports](TFFEncoder*, const TTerminateInfo& info) { reports.push_back(info); });
        const QString bad = m_dir + QLatin1String("/nothing-here.m4a");
        // The missing file stands in the middle to show that a failed task does not keep the next
        // one from running.
        const QStringList ins{m_tone5, bad, m_tone5};
        for (int i = 0; i < 3; ++i) {
            const QString out = m_dir + QStringLiteral("/task%1.mp3").arg(i);
            // AddTask returns the new task's index, counted from 0.
            QCOMPARE(encoder.AddTask(ins[i], TInputOptions{ins[i], QString()}), i);
            QVERIFY(encoder.SetOutputFile(i, out, Mp3Options(out, 128)));
        }
        QCOMPARE(encoder.OutputOptions(2).FileName, m_dir + QLatin1String("/task2.mp3"));
        // The second argument selects an output of the task. Task 2 has just one, at index 0, so
        // index 1 gives empty options.
        QCOMPARE(encoder.OutputOptions(2, 1).FileName, QString());
        QVERIFY(encoder.Start(0));
        QTRY_VERIFY_WITH_TIMEOUT(reports.size() == 3, 120000);
        QCOMPARE(reports[0].TaskIndex, 0);
        QCOMPARE(reports[1].TaskIndex, 1);
        QCOMPARE(reports[2].TaskIndex, 2);
        QVERIFY(reports[0].Finished);
        QVERIFY(!reports[1].Finished);
        QVERIFY(reports[2].Finished);
        // The list can be cleared once the last report is in, unlike during a conversion, so the
        // encoder must count as idle by then.
        QVERIFY(encoder.ClearTasks());
        QCOMPARE(encoder.TaskCount(), 0);
    }
};

// The tests need an event loop but no display, hence the variant without a GUI. The class is
// defined in a source file, so moc's output has to be included after it.
QTEST_GUILESS_MAIN(TestConversion)
#include "tst_conversion.moc"
