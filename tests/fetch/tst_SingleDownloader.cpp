// The fetcher against a real tunewell-sitesim on loopback.
#include "FetchRecorder.h"
#include "HermeticEnv.h"
#include "KTStrings.h"
#include "SingleDownloader.h"
#include "SiteSim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Longest wait for an event, in milliseconds. The waits end as soon as the event is there, so only
// a failing test takes this long, and the longest pause the simulator is told to make, 4000, fits
// well inside.
constexpr int kEventTimeout = 20000;

// Builds the bytes that the simulator sends for /bytes, so both must use the same formula. Byte 1
// is 7, and byte 251 is 1757 + 1 = 1758, which leaves 222 in eight bits. Without the i / 251 term
// the pattern would repeat every 256 bytes, and a lost or doubled block of that size could go
// unnoticed.
QByteArray Pattern(int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Listening without naming a port lets the system choose one that is free. The caller wants an
// address on which nothing answers.
int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed again when probe goes away
}

} // namespace

class TestSingleDownloader : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    // One simulator serves all the slots. It is declared after m_env and is therefore destroyed
    // before it.
    TSiteSim m_site;

    QString TempDir() const { return m_env->Root() + QStringLiteral("/tmp"); }
    QStringList LeftoverTemps() const
    {
        return QDir(TempDir()).entryList({QStringLiteral("sg*.tmp")}, QDir::Files);
    }
    // The component joins a worker before it raises the worker's end, so
    // whatever else that worker posted is queued by now: delivering the queue
    // shows a second event without waiting on the clock.
    static void Settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

private slots:
    // Runs once before all other slots. If the simulator does not start, Qt Test skips the rest
    // instead of letting each of them wait for its timeout.
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
    }

    void getString_data()
    {
        QTest::addColumn<QString>("path");
        // The charset travels through the table as an int and is cast back to THttpCharset in
        // getString().
        QTest::addColumn<int>("charset");
        QTest::addColumn<bool>("binaryData");
        QTest::addColumn<QString>("expected");
        QTest::newRow("UTF-8 page") << "/results?search_query=caf%C3%A9" << int(KUTF8) << false
                                    << QString::fromUtf8("Caf\xC3\xA9 del Mar Sunrise");
        // The bytes C3 AB have to come out as one ë. Read as Latin-1 they would give two
        // characters.
        QTest::newRow("ANSI stands for UTF-8") << "/results?search_query=caf%C3%A9" << int(KAnsi) << false
                                               << QString::fromUtf8("Zo\xC3\xAB Almeida");
        QTest::newRow("UTF-16 little-endian") << "/echo?enc=utf16le&x=%C3%A9" << int(KUnicode) << false
                                              << QString::fromUtf8("GET /echo?enc=utf16le&x=%C3%A9");
        // Text may come without a length; the same answer is a failure for binary data and for
        // files, as the rows of failures_data() show.
        QTest::newRow("no Content-Length, text allowed")
            << "/echo?fault=nolength" << int(KUTF8) << false << "GET /echo?fault=nolength";
        QTest::newRow("chunked, text allowed")
            << "/echo?fault=chunked" << int(KUTF8) << false << "GET /echo?fault=chunked";
        QTest::newRow("slow drip completes")
            << "/echo?fault=drip&piece=7&delay=5" << int(KUTF8) << false << "GET /echo?fault=drip";
        // The escapes keep the question mark and the equals sign inside the value of "to", so that
        // they belong to the address redirected to.
        QTest::newRow("redirect followed")
            << "/redirect?to=/echo%3Fafter%3Dredirect" << int(KUTF8) << false << "GET /echo?after=redirect";
        QTest::newRow("binary data with a length") << "/echo" << int(KUTF8) << true << "GET /echo";
    }
    void getString()
    {
        QFETCH(QString, path);
        QFETCH(int, charset);
        QFETCH(bool, binaryData);
        QFETCH(QString, expected);
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        sd.SetURL(m_site.Url(path));
        sd.SetHttpCharset(THttpCharset(charset));
        sd.SetBinaryData(binaryData);
        sd.GetString();
        // Without WaitThread the call returns while the request is still running, and the
        // completion needs the event loop.
        QVERIFY(sd.Busy());
        QTRY_VERIFY_WITH_TIMEOUT(!rec.Events.isEmpty(), kEventTimeout);
        Settle();
        QCOMPARE(rec.Events, QStringList{"string"});
        QCOMPARE(rec.Sender, &sd);
        QVERIFY(!rec.OffMainThread);
        QVERIFY2(rec.Text.contains(expected), qPrintable(rec.Text.left(300)));
        QVERIFY(sd.Result());
        QVERIFY(!sd.Busy());
    }

    // A look into a file: some of its bytes as they came, where they start
    // in it and its length; a server that sends the whole file sends it
    // from its start, and a part that is not the one asked for is refused.
    void rangedBytes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray all = Pattern(100000);
        QTest::newRow("from the start") << "/bytes?n=100000" << qint64(0) << qint64(999) << true << qint64(0)
                                        << qint64(100000) << all.left(1000);
        QTest::newRow("further on") << "/bytes?n=100000" << qint64(50000) << qint64(50999) << true
                                    << qint64(50000) << qint64(100000) << all.mid(50000, 1000);
        QTest::newRow("to the end") << "/bytes?n=100000" << qint64(99000) << qint64(-1) << true
                                    << qint64(99000) << qint64(100000) << all.mid(99000);
        QTest::newRow("past the end") << "/bytes?n=100000" << qint64(200000) << qint64(-1) << false
                                      << qint64(0) << qint64(0) << QByteArray();
        QTest::newRow("whole answer, no ranges")
            << "/bytes?n=100000&fault=chunked" << qint64(0) << qint64(999) << false << qint64(0) << qint64(0)
            << QByteArray();
        QTest::newRow("whole small answer") << "/bytes?n=500&fault=chunked" << qint64(0) << qint64(999)
                                            << true << qint64(0) << qint64(0) << Pattern(500);
        QTest::newRow("refused") << "/bytes?n=100000&fault=error&status=403" << qint64(0) << qint64(999)
                                 << false << qint64(0) << qint64(0) << QByteArray();
    }
    void rangedBytes()
    {
        QFETCH(QString, path);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        QFETCH(bool, ok);
        QFETCH(qint64, at);
        QFETCH(qint64, length);
        QFETCH(QByteArray, bytes);
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        TRequestSettings settings;
        settings.URL = m_site.Url(path);
        settings.RangeFirst = first;
        settings.RangeLast = last;
        settings.MaxTextBytes = 1000;
        sd.SetSettings(settings);
        sd.GetString();
        QTRY_VERIFY_WITH_TIMEOUT(!rec.Events.isEmpty(), kEventTimeout);
        QCOMPARE(rec.Events, QStringList{ok ? "string" : "error"});
        QCOMPARE(sd.Result(), ok);
        if (!ok) {
            QVERIFY(!sd.FailReason().isEmpty());
            return;
        }
        QCOMPARE(sd.BytesAt(), at);
        QCOMPARE(sd.StreamLength(), length);
        QCOMPARE(sd.Bytes(), bytes);
    }

    // Every failure ends as exactly one OnError with its reason in words, and
    // a file request never leaves a partial body under the target name or a
    // temporary file behind.
    void failures_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("binaryData");
        QTest::addColumn<int>("readTimeout");
        QTest::addColumn<int>("lowSpeedTime"); // 0: the default rule
        QTest::addColumn<QString>("reason");   // empty: any reason
        const QString body = QStringLiteral("/bytes?n=200000");
        // One byte every 2.5 seconds, so each pause is longer than the read timeout of 1 second
        // used with it.
        const QString slow = QStringLiteral("/bytes?n=20000&fault=drip&piece=1&delay=2500");
        // Sends 1000 bytes and then pauses for 4 seconds, so the timeout has to strike in the
        // middle of a body.
        const QString stall = QStringLiteral("/bytes?n=200000&fault=stall&k=1000&delay=4000");
        for (const bool toFile : {true, false}) {
            const char* kind = toFile ? "file: " : "text: ";
            // The default timeout of 60 seconds keeps the clock out of the rows that are not about
            // time. A lowSpeedTime of 0 leaves the downloader's own setting alone.
            auto row = [&](const char* name, const QString& path, const QString& reason, bool binary = false,
                           int timeout = 60, int lowSpeedTime = 0) {
                // The kind goes into the name because both rounds of the loop add the same rows.
                QTest::newRow(qPrintable(QString::fromLatin1(kind) + QLatin1String(name)))
                    << toFile << path << binary << timeout << lowSpeedTime << reason;
            };
            row("short body", body + "&fault=short&k=70000", "stream ended at 70000 of 200000 bytes");
            // The reason leaves out how many bytes came, since a reset connection can lose data
            // that was already on its way.
            row("connection reset", body + "&fault=reset&k=50000", "of 200000 bytes");
            row("server error status", body + "&fault=error&status=503", "HTTP 503 Service Unavailable");
            row("404 page with a length", "/no/such/page", "HTTP 404 Not Found");
            row("stall beyond the read timeout", stall, "timed out after 1 s without data", false, 1);
            row("drip slower than the read timeout", slow, "timed out after 1 s without data", false, 1);
            // Data every 200 ms keeps the read timeout quiet; 50 bytes a second is too slow.
            row("drip under the low-speed limit",
                QStringLiteral("/bytes?n=200000&fault=drip&piece=10&delay=200"),
                "too slow: under 1000 bytes/s for 1 s", false, 60, 1);
            row("no Content-Length, binary", body + "&fault=nolength", "no Content-Length", true);
            // Chunks cut before the last one cannot pass for a whole answer.
            row("chunked, cut before the last chunk", body + "&fault=chunkedcut&k=70000", "", true);
            row("announced length 0", body + "&fault=zerolength", "empty answer");
            row("address without a path", "", "");
            // The words "https" and "closed", like the empty path above, are no paths but marks
            // that failures() turns into addresses of their own.
            row("secure request to a plain server", "https", "");
            row("nothing listening", "closed", "");
        }
        // Stands outside the loop because only a file needs the length here. The same answer as
        // text is a success in getString_data().
        QTest::newRow("file: no Content-Length")
            << true << body + "&fault=nolength" << false << 60 << 0 << "no Content-Length";
        // The ending .invalid is reserved and never resolves, so this row does not depend on the
        // network.
        QTest::newRow("unknown host") << false << QStringLiteral("unknown-host") << false << 60 << 0
                                      << "could not resolve no-such-host.invalid";
    }
    void failures()
    {
        QFETCH(bool, toFile);
        QFETCH(QString, path);
        QFETCH(bool, binaryData);
        QFETCH(int, readTimeout);
        QFETCH(int, lowSpeedTime);
        QFETCH(QString, reason);
        QString url = m_site.Url(path);
        if (path.isEmpty())
            url = QStringLiteral("http://") + m_site.Host();
        else if (path == QLatin1String("https"))
            url = QStringLiteral("HTTPS://") + m_site.Host() + QStringLiteral("/echo");
        else if (path == QLatin1String("closed"))
            url = QStringLiteral("http://127.0.0.1:%1/echo").arg(FreePort());
        else if (path == QLatin1String("unknown-host"))
            url = QStringLiteral("http://no-such-host.invalid/echo");

        const QString target = m_env->Root() + QStringLiteral("/out/target.bin");
        // Old content is put in place first, so a failed request that truncates or replaces the
        // target is noticed below. Text requests get a target as well, and must leave it alone.
        HermeticEnv::WriteFile(target, "previous content");
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        sd.SetURL(url);
        sd.SetFileName(target);
        sd.SetBinaryData(binaryData);
        sd.SetReadTimeout(readTimeout);
        // The limit is in bytes per second. The row that uses it sends 10 bytes every 200 ms,
        // which is 50 a second against a limit of 1000.
        if (lowSpeedTime > 0) {
            sd.SetLowSpeedLimit(1000);
            sd.SetLowSpeedTime(lowSpeedTime);
        }
        toFile ? sd.GetFile() : sd.GetString();
        QTRY_VERIFY_WITH_TIMEOUT(!rec.Events.isEmpty(), kEventTimeout);
        Settle();
        QCOMPARE(rec.Events, QStringList{"error"});
        QCOMPARE(rec.Sender, &sd);
        QVERIFY(!rec.OffMainThread);
        QVERIFY(!sd.Result());
        // Every text contains the empty string, so for rows without an expected reason the first
        // half of the check does the work: some reason has to be given.
        QVERIFY2(!sd.FailReason().isEmpty() && sd.FailReason().contains(reason), qPrintable(sd.FailReason()));
        QCOMPARE(HermeticEnv::ReadFile(target), QByteArray("previous content"));
        QCOMPARE(LeftoverTemps(), QStringList());
        QVERIFY2(rec.LogLines().last().startsWith(QLatin1String("Failed: ")),
                 qPrintable(rec.LogLines().join('|')));
    }

    void getFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("expected");
        // An odd size is no multiple of an even buffer size, so the last piece written is a
        // partial one.
        QTest::newRow("generated bytes") << "/bytes?n=300001" << Pattern(300001);
        QTest::newRow("through a redirect") << "/redirect?to=/bytes%3Fn%3D5000" << Pattern(5000);
        QTest::newRow("slow drip") << "/bytes?n=3000&fault=drip&piece=100&delay=10" << Pattern(3000);
        // Its length is known once the last chunk has come.
        QTest::newRow("chunked to the last chunk") << "/bytes?n=300001&fault=chunked" << Pattern(300001);
    }
    void getFile()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, expected);
        // A folder that does not exist yet, and a file that is replaced.
        const QString target = m_env->Root() + QStringLiteral("/new/folder/song.mtd");
        HermeticEnv::WriteFile(target, "old");
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        sd.SetURL(m_site.Url(path));
        sd.SetFileName(target);
        sd.GetFile();
        QTRY_VERIFY_WITH_TIMEOUT(!rec.Events.isEmpty(), kEventTimeout);
        Settle();
        QCOMPARE(rec.Events, QStringList{"file"});
        QVERIFY(!rec.OffMainThread);
        QCOMPARE(rec.FileName, target);
        QCOMPARE(rec.FileSize, qint64(expected.size()));
        QCOMPARE(HermeticEnv::ReadFile(target), expected);
        QCOMPARE(LeftoverTemps(), QStringList());
        QVERIFY(!rec.Progress.isEmpty());
        // A report holds the total first and the received bytes second. The last one must show
        // both equal to the full size, also for the chunked answer, which announces no length
        // beforehand.
        QCOMPARE(rec.Progress.last(), qMakePair(qint64(expected.size()), qint64(expected.size())));
        // The received count has to grow with every report, so neither a repeated nor a late
        // report gets through.
        for (int i = 1; i < rec.Progress.size(); ++i)
            QVERIFY(rec.Progress[i].second > rec.Progress[i - 1].second);
    }

    void unwritableTargetFails()
    {
        // The target names a folder: the body arrives but cannot take its name.
        const QString target = m_env->Root() + QStringLiteral("/a-folder");
        // A file cannot be renamed over a folder, so this request fails only after its whole body
        // has arrived. The temporary file must be removed on this path too.
        QDir().mkpath(target);
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        sd.SetURL(m_site.Url(QStringLiteral("/bytes?n=1000")));
        sd.SetFileName(target);
        sd.GetFile();
        QTRY_VERIFY_WITH_TIMEOUT(!rec.Events.isEmpty(), kEventTimeout);
        Settle();
        QCOMPARE(rec.Events, QStringList{"error"});
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(LeftoverTemps(), QStringList());

        sd.SetFileName(QString()); // no target at all
        sd.GetFile();
        // The recorder still holds the first error, so waiting for a list that is not empty would
        // end at once. The second event has to be counted.
        QTRY_COMPARE_WITH_TIMEOUT(rec.Events.size(), 2, kEventTimeout);
        QCOMPARE(rec.Events.last(), QStringLiteral("error"));
        QCOMPARE(LeftoverTemps(), QStringList());
    }

    // A target on another file system than the temporary folder (a memory-backed
    // one here) gets the body written beside it and renamed, never copied across;
    // nothing of it stays behind there, whether the body came whole or not.
    void targetOnAnotherFileSystem_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("whole");
        QTest::newRow("whole body") << "/bytes?n=30000&fault=drip&piece=1000&delay=10" << true;
        QTest::newRow("cut off") << "/bytes?n=30000&fault=short&k=20000" << false;
    }
    void targetOnAnotherFileSystem()
    {
        QFETCH(QString, path);
        QFETCH(bool, whole);
        QTemporaryDir memory(QStringLiteral("/dev/shm/tw-fetch-XXXXXX"));
        struct stat tempFolder
        {
        };
        struct stat targetFolder
        {
        };
        if (!memory.isValid() || ::stat(QFile::encodeName(TempDir()).constData(), &tempFolder) != 0 ||
            ::stat(QFile::encodeName(memory.path()).constData(), &targetFolder) != 0 ||
            tempFolder.st_dev == targetFolder.st_dev)
            QSKIP("no memory-backed folder on another file system than the temporary folder");
        const QString target = memory.path() + QStringLiteral("/song.mtd");
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        QStringList besideWhileRunning;
        QStringList tempWhileRunning;
        const auto record = sd.OnProgress;
        sd.OnProgress = [&](QObject* sender, qint64 total, qint64 readed) {
            if (readed < total) {
                besideWhileRunning << QDir(memory.path())
                                          .entryList({QStringLiteral(".sg*.tmp")},
                                                     QDir::Files | QDir::Hidden);
                tempWhileRunning << LeftoverTemps();
            }
            record(sender, total, readed);
        };
        sd.SetURL(m_site.Url(path));
        sd.SetFileName(target);
        sd.GetFile();
        QTRY_VERIFY_WITH_TIMEOUT(!rec.Events.isEmpty(), kEventTimeout);
        Settle();
        QCOMPARE(rec.Events, QStringList{whole ? "file" : "error"});
        if (whole) {
            QCOMPARE(HermeticEnv::ReadFile(target), Pattern(30000));
            QVERIFY2(!besideWhileRunning.isEmpty(), "the body was not written beside the target");
            QCOMPARE(tempWhileRunning, QStringList());
        }
        const QStringList left =
            QDir(memory.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left, whole ? QStringList{QStringLiteral("song.mtd")} : QStringList());
        QCOMPARE(LeftoverTemps(), QStringList());
    }

    // An answer past its request's limit is stopped as soon as its length or
    // its bytes tell, not read to its end.
    void answerLimits_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("ok");
        // This is 1048576 bytes, the number the refusal has to name. The limit itself is allowed,
        // and 1048577 is the first size refused. answerLimits() sets the same value, so both have
        // to change together.
        const qint64 limit = 1 << 20;
        for (const bool toFile : {false, true}) {
            for (const bool chunked : {false, true}) {
                const QString kind = QLatin1String(toFile ? "file, " : "text, ") +
                                     QLatin1String(chunked ? "chunked, " : "with length, ");
                QTest::newRow(qPrintable(kind + QLatin1String("at the limit")))
                    << toFile << chunked << limit << true;
                QTest::newRow(qPrintable(kind + QLatin1String("one byte over")))
                    << toFile << chunked << limit + 1 << false;
                // Large enough to tell an answer that was stopped early from one that was read to
                // its end and refused afterwards.
                QTest::newRow(qPrintable(kind + QLatin1String("512 MiB")))
                    << toFile << chunked << (512LL << 20) << false;
            }
        }
    }
    void answerLimits()
    {
        QFETCH(bool, toFile);
        QFETCH(bool, chunked);
        QFETCH(qint64, bytes);
        QFETCH(bool, ok);
        const qint64 limit = 1 << 20;
        // Sets the simulator's counters back, so that "generated" counts the bytes of this row
        // alone.
        m_site.Get(QStringLiteral("/admin/media?reset=1"));
        const QString target = m_env->Root() + QStringLiteral("/limit.bin");
        // A row that succeeded before leaves its file here, and the check that a refused answer
        // creates none would then fail.
        QFile::remove(target);
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        sd.SetURL(m_site.Url(QStringLiteral("/blob?bytes=%1&chunked=%2").arg(bytes).arg(chunked ? 1 : 0)));
        sd.SetFileName(target);
        sd.SetBinaryData(true);
        // Text and files have separate limits, and only the one that belongs to this request is
        // set.
        toFile ? sd.SetMaxFileBytes(limit) : sd.SetMaxTextBytes(limit);
        toFile ? sd.GetFile() : sd.GetString();
        QTRY_VERIFY_WITH_TIMEOUT(!rec.Events.isEmpty(), kEventTimeout);
        Settle();
        QCOMPARE(rec.Events, QStringList{ok ? (toFile ? "file" : "string") : "error"});
        if (ok) {
            // Text is measured in characters, which equals the number of bytes only while each
            // character of the body takes one byte.
            QCOMPARE(toFile ? QFileInfo(target).size() : qint64(rec.Text.size()), bytes);
            return;
        }
        QVERIFY2(sd.FailReason().contains(QLatin1String("larger than the limit of 1048576 bytes")),
                 qPrintable(sd.FailReason()));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(LeftoverTemps(), QStringList());
        // Whatever the socket buffers took, far from the whole answer was made.
        const qint64 sent = m_site.Stat(QStringLiteral("generated"));
        // 64 MiB is an eighth of the largest answer. The rows one byte over the limit stay below
        // it anyway, so the check matters for the 512 MiB rows.
        QVERIFY2(sent < 64LL << 20, qPrintable(QString::number(sent)));
    }

    void mediaFileIsDecodableAudio()
    {
        const QList<TSiteSim::TSong> songs = TSiteSim::Catalogue();
        QVERIFY(!songs.isEmpty());
        const TSiteSim::TSong song = songs.first();
        const QString target = m_env->Root() + QStringLiteral("/media.") + song.Extension;
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        sd.SetBinaryData(true);
        sd.SetURL(m_site.Url(QStringLiteral("/media/") + song.Id));
        sd.SetFileName(target);
        sd.GetFile();
        QTRY_VERIFY_WITH_TIMEOUT(!rec.Events.isEmpty(), kEventTimeout);
        QCOMPARE(rec.Events, QStringList{"file"});
        QCOMPARE(rec.FileSize, QFileInfo(target).size());
        QProcess probe;
        // Prints the type of each stream on a line of its own. The output equals "audio" only if
        // the file has exactly one stream and that is sound. The wait below also fails if the tool
        // cannot be started.
        probe.start(QStringLiteral("ffprobe"),
                    {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", target});
        QVERIFY(probe.waitForFinished(20000));
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(QString::fromLatin1(probe.readAllStandardOutput()).trimmed(), QStringLiteral("audio"));
    }

    void progressIsCoalesced()
    {
        // 400 pieces arrive over at least 0.8 seconds; reports come at most about
        // ten a second, so far fewer reports than pieces, and always the last one.
        const QString target = m_env->Root() + QStringLiteral("/drip.bin");
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        sd.SetFileName(target);
        sd.SetURL(m_site.Url(QStringLiteral("/bytes?n=40000&fault=drip&piece=100&delay=2")));
        sd.GetFile();
        QTRY_VERIFY_WITH_TIMEOUT(!rec.Events.isEmpty(), kEventTimeout);
        QCOMPARE(rec.Events, QStringList{"file"});
        QVERIFY2(rec.Progress.size() < 100, qPrintable(QString::number(rec.Progress.size())));
        QCOMPARE(rec.Progress.last(), qMakePair(qint64(40000), qint64(40000)));
        QCOMPARE(HermeticEnv::ReadFile(target), Pattern(40000));
    }

    void requestHeadersAndLog()
    {
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        const QString url = m_site.Url(QStringLiteral("/echo?q=1"));
        sd.SetURL(url);
        sd.SetAgent(QStringLiteral("Tunewell-Test/1.0"));
        sd.SetReferer(QStringLiteral("http://referrer.example/page"));
        sd.SetAcceptTypes(QString());
        sd.SetUserName(QStringLiteral("alice"));
        sd.SetPassword(QStringLiteral("s3cret-pass"));
        sd.SetWaitThread(true);
        sd.GetString();
        // With WaitThread the completion has been raised when the call returns.
        QCOMPARE(rec.Events, QStringList{"string"});
        const QString echo = rec.Text;
        QVERIFY2(echo.startsWith(QLatin1String("GET /echo?q=1\n")), qPrintable(echo));
        QVERIFY(echo.contains(QLatin1String("User-Agent: Tunewell-Test/1.0\n")));
        QVERIFY(echo.contains(QLatin1String("Referer: http://referrer.example/page\n")));
        QVERIFY(echo.contains(QLatin1String("Accept: *\n")));
        QVERIFY(echo.contains(QLatin1String("Pragma: no-cache\n")));
        // Basic authorization is the Base64 form of name, colon and password, so it is computed
        // here from the same two values that were set above.
        QVERIFY(echo.contains(QLatin1String("Authorization: Basic ") +
                              QLatin1String(QByteArray("alice:s3cret-pass").toBase64()) + QLatin1Char('\n')));
        const QStringList log = rec.LogLines();
        // The start of the log is fixed in wording and order: the whole address, its host, its
        // path with the query, the method, and the opened request.
        QCOMPARE(log.mid(0, 5), (QStringList{"ParseURL: " + url, "ParseURL: 127.0.0.1", "ParseURL: /echo?q=1",
                                             "GET", "HttpOpenRequest ok!"}));
        QVERIFY(!log.join('\n').contains(QLatin1String("s3cret")));
        QVERIFY(!rec.LogOnMainThread->load()); // the log runs on the worker's thread

        // Credentials written into an address are refused and never logged.
        sd.SetURL(QStringLiteral("http://bob:hunter2@") + m_site.Host() + QStringLiteral("/echo"));
        sd.GetString();
        // The refusal is raised as an error like any other failure, and WaitThread has it in the
        // list by the time the call returns.
        QCOMPARE(rec.Events, (QStringList{"string", "error"}));
        QVERIFY(!rec.LogLines().join('\n').contains(QLatin1String("hunter2")));
    }

    // Header lines handed over by an extractor go out as given, unless they
    // could split the request or name a header the transfer decides itself.
    void extraHeaderLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("notSent");
        // A line given here wins over the matching setting: the agent set with SetAgent must be
        // gone, while the Accept header, which no line names, keeps its usual form.
        QTest::newRow("referer, agent and a cookie")
            << QStringList{"Referer: http://page.example/v/1", "User-Agent: Extracted/2.0", "Cookie: a=b"}
            << QStringList{"Referer: http://page.example/v/1\n", "User-Agent: Extracted/2.0\n",
                           "Cookie: a=b\n", "Accept: *\n"}
            << QStringList{"MultiDownloader"};
        // The name is matched without regard to case. If it were not, two Accept headers would go
        // out.
        QTest::newRow("a given Accept replaces the default")
            << QStringList{"accept: text/html,*/*;q=0.8"} << QStringList{"Accept: text/html,*/*;q=0.8\n"}
            << QStringList{"Accept: *\n"};
        // The whole line is dropped, not cut at the break, so X-One and X-Two are missing too. The
        // first line breaks with CR LF and the second with a bare LF, and either one is enough.
        QTest::newRow("a line break cannot add a header")
            << QStringList{"X-One: a\r\nX-Injected: yes", "X-Two: b\nX-Injected: yes"} << QStringList{}
            << QStringList{"X-Injected", "X-One", "X-Two"};
        QTest::newRow("headers the transfer decides are left out")
            << QStringList{"Host: evil.example", "Content-Length: 5", "Range: bytes=9-", "Connection: close",
                           "X-Kept: 1"}
            << QStringList{"X-Kept: 1\n"} << QStringList{"evil.example", "Content-Length: 5", "bytes=9-"};
        // A name with a space in it and an empty name are both refused. The good line arrives with
        // a single space after its colon, however many were given.
        QTest::newRow("a name that is no token is left out")
            << QStringList{"Bad Name: x", ": empty", "X-Fine:   spaced"} << QStringList{"X-Fine: spaced\n"}
            << QStringList{"Bad Name", ": empty"};
    }

    void extraHeaderLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, notSent);
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        sd.SetURL(m_site.Url(QStringLiteral("/echo")));
        sd.SetAgent(QStringLiteral("MultiDownloader"));
        sd.SetAcceptTypes(QString());
        sd.SetExtraHeaders(lines);
        sd.SetWaitThread(true);
        sd.GetString();
        QCOMPARE(rec.Events, QStringList{"string"});
        // Takes the echo up to the first blank line, which is the request's head. The line break
        // lost by the cut is put back, because the expected lines end with one and the last header
        // has to match as well.
        const QString head = rec.Text.section(QStringLiteral("\n\n"), 0, 0) + QLatin1Char('\n');
        for (const QString& line : sent)
            QVERIFY2(head.contains(line), qPrintable(line + QStringLiteral(" missing in:\n") + head));
        for (const QString& text : notSent)
            QVERIFY2(!head.contains(text), qPrintable(text + QStringLiteral(" sent in:\n") + head));
    }

    void defaultsAndCache()
    {
        TSingleDownloader sd;
        QCOMPARE(sd.AcceptTypes(), QStringLiteral("*/*"));
        QCOMPARE(sd.HttpCharset(), KAnsi);
        QVERIFY(!sd.BinaryData() && !sd.UseCache() && !sd.WaitThread());
        TFetchRecorder rec;
        rec.Attach(sd);
        sd.SetURL(m_site.Url(QStringLiteral("/echo")));
        sd.SetUseCache(true);
        sd.SetWaitThread(true);
        sd.GetString();
        QCOMPARE(rec.Events, QStringList{"string"});
        QVERIFY(rec.Text.contains(QLatin1String("Accept: */*\n")));
        QVERIFY(!rec.Text.contains(QLatin1String("Pragma")));
        // Without a set agent the header is left out altogether.
        QVERIFY(!rec.Text.contains(QLatin1String("User-Agent")));
    }

    void postBodies()
    {
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        sd.SetURL(m_site.Url(QStringLiteral("/echo")));
        sd.SetWaitThread(true);
        // Values are form-encoded one by one and joined with an ampersand: the space becomes a
        // plus and the slash %2F, which gives "a=x+y&b=1%2F2".
        sd.SetPostValues(TNameValueList(QStringList{"a=x y", "b=1/2"}));
        sd.GetString();
        QCOMPARE(rec.Events, QStringList{"string"});
        QVERIFY2(rec.Text.startsWith(QLatin1String("POST /echo\n")), qPrintable(rec.Text));
        QVERIFY(rec.Text.contains(QLatin1String("Content-Type: application/x-www-form-urlencoded\n")));
        QVERIFY(rec.Text.endsWith(QLatin1String("\n\na=x+y&b=1%2F2")));
        QVERIFY(rec.LogLines().contains(QStringLiteral("POST")));

        // A multipart upload is understood by the server part by part, bytes intact.
        const QString file = m_env->Root() + QStringLiteral("/photo.Jpeg");
        // The size is given because the data holds a zero byte, at which a plain C string would
        // end: 4 + 7 + 2 + 2 = 15. The line break and the two dashes look like the start of a part
        // boundary, and must still arrive unchanged.
        const QByteArray photo("\xFF\xD8\x00\x01 binary\r\n--", 15);
        HermeticEnv::WriteFile(file, photo);
        const TNameValueList files(QStringList{"pic=" + file});
        QVERIFY(sd.SetUploadFiles(TNameValueList(QStringList{"t=v w"}), &files));
        sd.GetString();
        QCOMPARE(rec.Events, (QStringList{"string", "string"}));
        QVERIFY(rec.Text.contains(QLatin1String(
            "Content-Type: multipart/form-data; boundary=---------------------------989989989\n")));
        QVERIFY2(rec.Text.contains(QLatin1String("Part: pic; filename=") + file +
                                   QLatin1String("; type=image/pjpeg; hex=") + QLatin1String(photo.toHex()) +
                                   QLatin1Char('\n')),
                 qPrintable(rec.Text));
        // Text fields are form-encoded inside a multipart body as well, so the server gets the
        // bytes "v+w" and not "v w".
        QVERIFY(rec.Text.contains(QLatin1String("Part: t; filename=; type=; hex=") +
                                  QLatin1String(QByteArray("v+w").toHex()) + QLatin1Char('\n')));
    }

    void secondRequestWhileBusyIsIgnored()
    {
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        // The drip keeps this request running while the second call is made.
        sd.SetURL(m_site.Url(QStringLiteral("/echo?first=1&fault=drip&piece=20&delay=10")));
        sd.GetString();
        sd.SetURL(m_site.Url(QStringLiteral("/echo?second=1")));
        sd.GetString();
        QTRY_VERIFY_WITH_TIMEOUT(!rec.Events.isEmpty(), kEventTimeout);
        // Gives a second request, had one been started, the time to show itself as another event.
        Settle();
        QCOMPARE(rec.Events, QStringList{"string"});
        // The settings were copied when the request started.
        QVERIFY(rec.Text.startsWith(QLatin1String("GET /echo?first=1")));
    }

    void abortThenNewRequest_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::newRow("text") << false;
        QTest::newRow("file") << true;
    }
    void abortThenNewRequest()
    {
        QFETCH(bool, toFile);
        const QString target = m_env->Root() + QStringLiteral("/aborted.bin");
        QFile::remove(target);
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        sd.SetFileName(target);
        sd.SetURL(m_site.Url(QStringLiteral("/bytes?n=30000&fault=drip&piece=1000&delay=20")));
        toFile ? sd.GetFile() : sd.GetString();
        QTRY_VERIFY_WITH_TIMEOUT(!rec.Progress.isEmpty(), kEventTimeout);
        sd.Abort();
        QVERIFY(!sd.Busy());
        const int progressAtAbort = int(rec.Progress.size());
        sd.SetURL(m_site.Url(QStringLiteral("/echo?after=abort")));
        sd.GetString();
        QTRY_VERIFY_WITH_TIMEOUT(!rec.Events.isEmpty(), kEventTimeout);
        QTest::qWait(900); // the abandoned request would have ended within 0.6 seconds
        QCOMPARE(rec.Events, QStringList{"string"});
        QVERIFY(rec.Text.startsWith(QLatin1String("GET /echo?after=abort")));
        for (int i = progressAtAbort; i < rec.Progress.size(); ++i)
            QVERIFY(rec.Progress[i].second < 1000); // only the echo's own bytes
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(LeftoverTemps(), QStringList());
    }

    void abortWhenIdleAndErrorSuppression()
    {
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        sd.Abort(); // nothing runs: nothing happens
        sd.SetURL(m_site.Url(QStringLiteral("/bytes?n=10&fault=error")));
        sd.GetString();
        QTRY_VERIFY_WITH_TIMEOUT(!rec.Events.isEmpty(), kEventTimeout);
        QCOMPARE(rec.Events, QStringList{"error"}); // a new request clears the abort mark
    }

    void destroyedWithRequestsInFlight()
    {
        // The destructor stops and joins every worker, also abandoned ones; no
        // event reaches a handler afterwards.
        TFetchRecorder rec;
        {
            TSingleDownloader sd;
            rec.Attach(sd);
            sd.SetURL(m_site.Url(QStringLiteral("/bytes?n=100000&fault=stall&k=10&delay=4000")));
            sd.GetString();
            // Leaves one abandoned request in its 4 second stall, so that the destructor meets it
            // together with the running one started next.
            sd.Abort();
            sd.SetURL(m_site.Url(QStringLiteral("/bytes?n=100000&fault=drip&piece=10&delay=50")));
            sd.GetFile();
        }
        // An event that was queued before the downloader went away would be delivered during this
        // wait.
        QTest::qWait(300);
        QCOMPARE(rec.Events, QStringList());
    }

    void proxyFromEnvironment()
    {
        const QByteArray saved = qgetenv("http_proxy");
        qputenv("http_proxy", m_site.Url().toUtf8());
        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        // This host name is reserved and leads nowhere, so an answer can only have come by way of
        // the proxy.
        sd.SetURL(QStringLiteral("http://proxied.example/echo?via=proxy"));
        // The request has to be over before the variable is put back.
        sd.SetWaitThread(true);
        sd.GetString();
        // Comes before the checks, because a failed check leaves the function and the proxy would
        // stay set for the slots that follow. A null value means the variable was not set before,
        // so it is removed and not left empty.
        saved.isNull() ? qunsetenv("http_proxy") : qputenv("http_proxy", saved);
        QCOMPARE(rec.Events, QStringList{"string"});
        QVERIFY2(rec.Text.startsWith(QLatin1String("PROXIED GET http://proxied.example")),
                 qPrintable(rec.Text));
        QVERIFY(rec.Text.contains(QLatin1String("/echo?via=proxy")));
    }

    void secureRequestChecksCertificates()
    {
        const QString dir = m_env->Root() + QStringLiteral("/tls");
        QDir().mkpath(dir);
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir + "/key.pem",
                       "-out", dir + "/cert.pem"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("the openssl tool cannot make a test certificate");
        // A second simulator of its own speaks TLS, as the shared one serves plain requests.
        TSiteSim tls;
        QVERIFY2(tls.Start({"--tls-cert", dir + "/cert.pem", "--tls-key", dir + "/key.pem"}),
                 qPrintable(tls.ErrorString()));
        const QString url = tls.Url(QStringLiteral("/echo?secure=1"));
        QVERIFY(url.startsWith(QLatin1String("https://")));

        TSingleDownloader sd;
        TFetchRecorder rec;
        rec.Attach(sd);
        sd.SetURL(url);
        sd.SetWaitThread(true);
        sd.GetString(); // a certificate nobody vouches for
        QCOMPARE(rec.Events, QStringList{"error"});
        // The log has to name the certificate, so that a connection failing for some other reason
        // does not pass this check.
        QVERIFY2(rec.LogLines().last().contains(QLatin1String("certificate"), Qt::CaseInsensitive),
                 qPrintable(rec.LogLines().last()));

        // Trusted through the variable the curl tool reads as well.
        const QByteArray saved = qgetenv("CURL_CA_BUNDLE");
        // Downloader and address stay the same and only the variable changes, so the success that
        // follows is due to the trusted certificate. It also shows that the variable is read anew
        // for a request and not once for the downloader.
        qputenv("CURL_CA_BUNDLE", QFile::encodeName(dir + "/cert.pem"));
        sd.GetString();
        saved.isNull() ? qunsetenv("CURL_CA_BUNDLE") : qputenv("CURL_CA_BUNDLE", saved);
        QCOMPARE(rec.Events, (QStringList{"error", "string"}));
        QVERIFY(rec.Text.startsWith(QLatin1String("GET /echo?secure=1")));
        QVERIFY(!rec.Text.contains(QLatin1String("Pragma"))); // the reload header is for plain requests
    }
};

QTEST_GUILESS_MAIN(TestSingleDownloader)
#include "tst_SingleDownloader.moc"
