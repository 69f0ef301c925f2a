// Starting a conversion the way the front end does, and releasing the
// converter afterwards.
#include "FreeFFVCLThread.h"
#include "HermeticEnv.h"
#include "MediaFixtures.h"
#include "SongTags.h"
#include "StartConversion.h"
#include "TagLibReader.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <memory>
#include <vector>

using namespace MediaFixtures;

// Runs real conversions in a temporary folder and checks the reports, the written files and who
// frees the encoder. initTestCase() prepares the folder and one input, which startThenRelease()
// and encoderMissing() share; slots that need other material make their own. Reports and release
// events arrive through the event loop of the test's thread, so the tests wait with the QTRY
// macros or pump events before they look. A local owner object is handed to conversions and
// release threads, and two slots destroy it early to cut the work short.
class TestStartConversion : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    QString m_dir;
    // AAC sound in an MP4 container, under a name that suggests something else. The extension
    // tells ffmpeg nothing, so initTestCase() has to name the container with -f.
    QString m_input;

private slots:
    void initTestCase()
    {
        // Has to come first: m_dir lies below this object's root, and the environment variables
        // must be redirected before any converter code reads them.
        m_env = std::make_unique<HermeticEnv>();
        m_dir = m_env->Root() + QLatin1String("/media");
        QVERIFY(QDir().mkpath(m_dir));
        m_input = m_dir + QLatin1String("/song.mp3.mtd");
        QString error;
        QVERIFY2(Make(m_input, Tone(4) + QStringList{"-c:a", "aac", "-f", "mp4"}, &error), qPrintable(error));
    }

    void makeOutputOptions_data()
    {
        QTest::addColumn<QString>("convertType");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("bitrate");
        // A dot is put before the type exactly as given: "mp3" becomes ".mp3", while ".mp3"
        // becomes "..mp3".
        QTest::addColumn<QString>("fileExt");
        QTest::addColumn<QString>("codec");
        // Seconds turned into microseconds. The 3600 row gives 3600000000, more than the
        // 2147483647 a 32-bit int can hold, hence qint64.
        QTest::addColumn<qint64>("timeLength");
        // Bits per second from kilobits: 192 becomes 192000.
        QTest::addColumn<int>("audioBitrate");
        QTest::newRow("mp3 names the LAME encoder") << "mp3" << 245 << 192 << ".mp3"
                                                    << "libmp3lame" << qint64(245000000) << 192000;
        QTest::newRow(".mp3 leaves the codec to the format") << ".mp3" << 0 << 128 << "..mp3"
                                                             << "" << qint64(0) << 128000;
        QTest::newRow("aac") << "aac" << 1 << 64 << ".aac"
                             << "libfaac" << qint64(1000000) << 64000;
        QTest::newRow("letter case counts") << "MP3" << 3600 << 320 << ".MP3"
                                            << "" << qint64(3600000000) << 320000;
        QTest::newRow("best VBR has no constant rate") << ".mp3" << 60 << KBitrateBestVbr << "..mp3"
                                                       << "" << qint64(60000000) << 0;
    }

    void makeOutputOptions()
    {
        QFETCH(QString, convertType);
        QFETCH(int, length);
        QFETCH(int, bitrate);
        const TOutputOptions options =
            MakeOutputOptions(QStringLiteral("/music/Song.mp3"), convertType, length, bitrate);
        QCOMPARE(options.FileName, QStringLiteral("/music/Song.mp3"));
        QTEST(options.FileExt, "fileExt");
        QTEST(options.AudioCodec, "codec");
        // QTEST needs the value to have the very type of its column, so the cast must match the
        // addColumn above.
        QTEST(qint64(options.TimeLength), "timeLength");
        QTEST(options.AudioBitrate, "audioBitrate");
        QCOMPARE(options.AudioChannels, 2);
        QCOMPARE(options.AudioSampleRate, 44100);
        QCOMPARE(options.DisableVideo, true);
        QCOMPARE(options.VideoBitrate, 200000);
        QCOMPARE(qint64(options.TimeStart), qint64(0));
        // 0 is a real quality, LAME's best, so a constant rate has to be marked by -1 instead.
        QCOMPARE(options.AudioVbrQuality, bitrate == KBitrateBestVbr ? 0 : -1);
    }

    // "best (VBR)": LAME V0, whose frames change their rate with the sound,
    // 44,100 Hz stereo, and a Xing header that gives players the true length.
    // Offered all cores, it still encodes whole (the joiner assumes one rate).
    void bestVbr()
    {
        // The source is sampled at 48,000 Hz, so the 44,100 Hz found in the result shows that it
        // was resampled. In the volume filter, t = 0.5 gives 1 and t = 1.5 gives 0; without
        // eval=frame the expression would be worked out only once.
        const QString in = m_dir + QLatin1String("/loud-and-quiet.m4a");
        QString error;
        // A second of noise, a second of silence: a variable rate has to vary.
        QVERIFY2(
            Make(in,
                 {"-f", "lavfi", "-i", "anoisesrc=d=150:c=pink:r=48000:a=0.4", "-af",
                  "volume='if(lt(mod(t,2),1),1,0)':eval=frame", "-ac", "2", "-c:a", "aac", "-b:a", "192k"},
                 &error),
            qPrintable(error));
        QObject owner;
        const QString out = m_dir + QLatin1String("/Best.mp3");
        std::vector<TTerminateInfo> reports;
        // A length of 0 converts the whole input, as the 150 seconds checked below confirm. The
        // last argument offers four cores.
        TFFEncoder* encoder = StartConversion(
            in, out, QStringLiteral(".mp3"),
            [&](TFFEncoder*, const TTerminateInfo& info) { reports.push_back(info); }, 0, KBitrateBestVbr,
            &owner, {}, 4);
        QVERIFY(encoder);
        QTRY_VERIFY_WITH_TIMEOUT(reports.size() == 1, 120000);
        QVERIFY2(reports[0].Finished, qPrintable(reports[0].ExceptionMsg));

        const TProbe probe = Probe(out);
        QCOMPARE(probe.Codec, QStringLiteral("mp3"));
        QCOMPARE(probe.SampleRate, 44100);
        QCOMPARE(probe.Channels, 2);
        // From the Xing header's frame count; a guess from the first frame's
        // rate would be far off for this file.
        QVERIFY2(qAbs(probe.Duration - 150.0) < 0.1, qPrintable(QString::number(probe.Duration)));

        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // In an MPEG-1 stereo frame the marker starts 36 bytes in, so 256 bytes reach it even
        // behind a short ID3v2 tag. LAME writes "Info" in its place when the rate is constant,
        // which is why that word must be absent.
        const QByteArray head = file.read(256);
        QVERIFY2(head.contains("Xing"), "no Xing header in the first frame");
        QVERIFY(!head.contains("Info"));

        // The frames' rates, read from their headers by ffprobe.
        QProcess ffprobe;
        ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                  "packet=size", "-of", "csv=p=0", out});
        QVERIFY(ffprobe.waitForFinished(60000));
        // A packet holds one MP3 frame, so its size follows from its rate: at 320 kbit/s, 144 *
        // 320000 / 44100 = 1044.9, which gives 1044 or 1045 bytes. The set keeps each size once.
        QSet<QString> sizes;
        for (const QByteArray& line : ffprobe.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                sizes.insert(QString::fromLatin1(line.trimmed()));
        // A constant rate gives two sizes (with and without the padding byte).
        QVERIFY2(sizes.size() > 4, qPrintable(QStringList(sizes.values()).join(QLatin1Char(' '))));
    }

    // The front end's chain: start, termination on this thread, release one
    // second later, the finished event with the written file's name, tags.
    void startThenRelease()
    {
        QObject owner;
        const QString out = m_dir + QLatin1String("/Song.mp3");
        std::vector<TTerminateInfo> reports;
        TFFEncoder* reporter = nullptr;
        QStringList messages;
        // The length of 2 cuts the longer input, and the duration check below expects just those
        // two seconds.
        TFFEncoder* encoder = StartConversion(
            m_input, out, QStringLiteral(".mp3"),
            [&](TFFEncoder* sender, const TTerminateInfo& info) {
                // A failed QCOMPARE returns from the lambda only, before the report is stored, so
                // the wait below would then run out too.
                QCOMPARE(QThread::currentThread(), owner.thread());
                reporter = sender;
                reports.push_back(info);
            },
            2, 320, &owner, [&messages](const QString& key) { messages << key; });
        QVERIFY(encoder);
        QCOMPARE(encoder->parent(), &owner);
        QTRY_VERIFY_WITH_TIMEOUT(reports.size() == 1, 60000);
        QCOMPARE(reporter, encoder);
        QVERIFY2(reports[0].Finished, qPrintable(reports[0].ExceptionMsg));
        QCOMPARE(reports[0].TaskIndex, 0);
        QVERIFY(messages.isEmpty());
        const TProbe probe = Probe(out);
        QCOMPARE(probe.Codec, QStringLiteral("mp3"));
        QCOMPARE(probe.BitRate, qint64(320000));
        QVERIFY2(qAbs(probe.Duration - 2.0) < 0.1, qPrintable(QString::number(probe.Duration)));

        // As the front end does: tag the file the release reports.
        QStringList finished;
        // Becomes null when the encoder is destroyed, which lets the test see the release without
        // touching a dangling pointer.
        QPointer<TFFEncoder> watch(encoder);
        auto* release = new TFreeFFVCLThread(
            encoder,
            [&finished](const QString& name) {
                finished << name;
                WriteSongTags(name, QStringLiteral("Title – 夏"), QStringLiteral("Artist"),
                              QStringLiteral("Album"));
            },
            reports[0].TaskIndex, &owner);
        // The test never deletes the thread object. Its owner is still alive at the last check, so
        // the thread must have disposed of itself by then.
        QPointer<TFreeFFVCLThread> watchThread(release);
        // Construction alone starts nothing; the caller has to call start().
        QVERIFY(!release->isRunning());
        release->start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(finished[0], out);
        QVERIFY(watch.isNull());
        const TTagLibView tags = ReadWithTagLib(out);
        QCOMPARE(tags.V2Major, 3);
        QCOMPARE(tags.V2Title, QStringLiteral("Title – 夏"));
        // ID3v1 stores one byte per character: the dash is replaced by a plain hyphen and the
        // character that has no counterpart by a question mark.
        QCOMPARE(tags.V1Title, QStringLiteral("Title - ?"));
        QCOMPARE(tags.V1Album, QStringLiteral("Album"));
        // Probed again because tagging rewrites the file and must leave codec, rate and duration
        // as they were.
        const TProbe tagged = Probe(out);
        QCOMPARE(tagged.Codec, QStringLiteral("mp3"));
        QCOMPARE(tagged.BitRate, qint64(320000));
        QVERIFY2(qAbs(tagged.Duration - 2.0) < 0.1, qPrintable(QString::number(tagged.Duration)));
        QTRY_VERIFY(watchThread.isNull());
    }

    // Something that is no encoder is neither read nor freed; the event comes
    // with an empty name.
    void releaseOfNoEncoder()
    {
        QObject owner;
        // Lives on the stack, so an attempt to delete it would be an error in itself.
        QObject notAnEncoder;
        QStringList finished;
        auto* release = new TFreeFFVCLThread(
            &notAnEncoder, [&finished](const QString& name) { finished << name; }, 0, &owner);
        release->start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(finished[0], QString());
        QCOMPARE(notAnEncoder.parent(), nullptr);
    }

    // The owner going away during the wait stops the thread, frees the
    // encoder and raises nothing.
    void ownerGoneDuringRelease()
    {
        auto owner = std::make_unique<QObject>();
        // A child of the owner, so destroying the owner deletes it at once; the QPointer shows
        // that.
        QPointer<TFFEncoder> encoder = new TFFEncoder(owner.get());
        QStringList finished;
        auto* release = new TFreeFFVCLThread(
            encoder.data(), [&finished](const QString& name) { finished << name; }, 0, owner.get());
        release->start();
        owner.reset();
        QVERIFY(encoder.isNull());
        // Runs the event loop, so that an event already queued would reach the callback and be
        // counted.
        QTest::qWait(300);
        QVERIFY(finished.isEmpty());
    }

    // Destroying the owner with a conversion in flight: no report, no file.
    void ownerGoneDuringConversion()
    {
        const QString in = m_dir + QLatin1String("/long.wav");
        QString error;
        // Two minutes of sound, to keep the encoder busy when the owner's scope ends.
        QVERIFY2(Make(in, Tone(120, 22050, 1), &error), qPrintable(error));
        const QString out = m_dir + QLatin1String("/Gone.mp3");
        // Declared outside the block because the callback refers to it and it is read after the
        // owner has gone.
        int reports = 0;
        {
            QObject owner;
            QVERIFY(StartConversion(in, out, QStringLiteral(".mp3"),
                                    [&reports](TFFEncoder*, const TTerminateInfo&) { ++reports; }, 0, 128,
                                    &owner, {}));
        }
        QCoreApplication::processEvents();
        QCOMPARE(reports, 0);
        QVERIFY(!QFile::exists(out));
        // Looks through the folder all slots share, so a partial file left by an earlier slot
        // would fail here too.
        QVERIFY(QDir(m_dir).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
    }

    // Without the MP3 encoder the user is told and nothing starts.
    void encoderMissing()
    {
        TFFEncoder::SetRequiredEncoder("tunewell-no-such-encoder");
        QObject owner;
        QStringList messages;
        int reports = 0;
        const QString out = m_dir + QLatin1String("/Never.mp3");
        TFFEncoder* encoder = StartConversion(
            m_input, out, QStringLiteral(".mp3"),
            [&reports](TFFEncoder*, const TTerminateInfo&) { ++reports; }, 0, 128, &owner,
            [&messages](const QString& key) { messages << key; });
        // Put back before the first check: a failing check leaves the function, and the static
        // setting would then spoil the slots that follow.
        TFFEncoder::SetRequiredEncoder("libmp3lame");
        QCOMPARE(encoder, nullptr);
        QCOMPARE(messages, QStringList{QStringLiteral("MsgBox.AVLibLoadFailed")});
        QVERIFY(owner.findChildren<TFFEncoder*>().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(reports, 0);
        QVERIFY(!QFile::exists(out));
        // Shows that the library loads again with the real encoder name, which later conversions
        // depend on.
        QVERIFY(TFFEncoder::LoadAVLib(QString()));
    }

    // A failed conversion is reported unfinished, with nothing to release.
    void failedConversionReported()
    {
        QObject owner;
        const QString in = m_dir + QLatin1String("/broken.mtd");
        HermeticEnv::WriteFile(in, QByteArray(5000, 'x'));
        const QString out = m_dir + QLatin1String("/Broken.mp3");
        std::vector<TTerminateInfo> reports;
        // The start itself succeeds, since the bad content only shows once the encoder reads it;
        // the failure comes through the callback, not the return value.
        QVERIFY(
            StartConversion(in, out, QStringLiteral(".mp3"),
                            [&reports](TFFEncoder*, const TTerminateInfo& info) { reports.push_back(info); },
                            0, 128, &owner, {}));
        QTRY_VERIFY_WITH_TIMEOUT(reports.size() == 1, 60000);
        QVERIFY(!reports[0].Finished);
        QVERIFY(reports[0].Exception);
        QVERIFY(!reports[0].ExceptionMsg.isEmpty());
        QVERIFY(!QFile::exists(out));
    }

    void emptyInputNameStartsNothing()
    {
        QObject owner;
        // Refused at once with a null result, so no event loop is needed and the callback can be
        // left empty.
        QVERIFY(!StartConversion(QString(), m_dir + QLatin1String("/X.mp3"), QStringLiteral(".mp3"), {}, 0,
                                 128, &owner, {}));
        QVERIFY(owner.findChildren<TFFEncoder*>().isEmpty());
    }
};

// Sets up a QCoreApplication, which supplies the event loop without needing a display.
QTEST_GUILESS_MAIN(TestStartConversion)
#include "tst_startconversion.moc"
