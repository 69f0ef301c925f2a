// The soak: tunewell-cli downloads a set of songs from a real tunewell-sitesim
// whose media answers misbehave at random (cut off, stalled, failing, expired,
// throttled, ranges ignored, addresses good for one use, content changed
// between one run and the next), and is stopped with kill -9 or Ctrl+C at
// random moments and started again, with the songs' kept parts and an
// archive, until the time is up. Then every song is either saved once,
// decoding to exactly the samples of an undisturbed run's MP3 and carrying
// its tags, or listed as failed with a reason; nothing else is left in the
// folders and no temporary file anywhere.
//
// Changed content is the site's other edition of every stream: the same
// length with other bytes (no media at all) and other validators. A run
// that continues a part kept from the first edition into the second, or the
// other way round, would splice them; the MP3 of such a splice decodes to
// other samples than the reference, and a stream of the other edition taken
// whole cannot be converted, so that a song fails with a reason.
//
// TW_SOAK_SECONDS (default 75) is how long the disturbed runs go on,
// TW_SOAK_SONGS (default 6) how many songs, TW_SOAK_SEED the random seed
// (default: new each run, printed). bench/soak.sh runs the long form.
//
// Two windows over one data folder ("App.Multiple"): two processes, each the
// session and batch keeper a window has, add and remove tasks at once and
// are killed with -9 and started again at random for TW_SOAK_WINDOW_SECONDS
// (default 20). After every step the task list file holds exactly the tasks
// both windows hold, and a window started after a kill is offered exactly
// the tasks no running window holds; at the end a new start is offered
// every task left and each one's batch.
#include "BatchPlaylists.h"
#include "CliProgram.h"
#include "CommaText.h"
#include "DownloadListFile.h"
#include "DownloadSession.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "SiteSim.h"
#include "SongRecord.h"
#include "TagLibReader.h"
#include "TempFolder.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <iostream>
#include <string>

namespace {

constexpr int kRunTimeout = 180000;

struct TAudio
{
    QByteArray Hash;
    qint64 Samples = -1;
};

// The decoded samples of an MP3 as the ffmpeg tool gives them.
TAudio DecodeMp3(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("2"),
                  QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-")});
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 bytes = 0;
    ffmpeg.waitForStarted();
    while (ffmpeg.state() != QProcess::NotRunning || ffmpeg.bytesAvailable() > 0) {
        ffmpeg.waitForReadyRead(1000);
        const QByteArray piece = ffmpeg.readAllStandardOutput();
        bytes += piece.size();
        hash.addData(piece);
    }
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return {};
    return {hash.result(), bytes / 4};
}

struct TSoakSong
{
    TSiteSim::TSong Site;
    TAudio Reference;
    TTagLibView ReferenceTags;
    QString LastFailure; // the last run's "failed at ..." line for it
};

struct TFigures
{
    int Songs = 0; // songs checked, in all batches
    int Saved = 0;
    int Runs = 0;
    int Kills = 0;
    int Interrupts = 0;
    int Finished = 0; // runs left to end by themselves
    int Broken = 0;   // crashed or never ended
    int ContentChanges = 0;
    int ChangedFailures = 0; // songs failed in runs against the other edition
};

// The playlist of the batch that waits for a task's song.
QString BatchOf(const QString& title)
{
    return QStringLiteral("/music/") + title + QStringLiteral(".m3u8");
}

// A window's session and batches over the user data folder, told on standard
// input: "add TITLE" (a task, and a batch waiting for it) or "drop TITLE";
// each answered "ok" once saved. It starts by naming the tasks it was offered:
// "loaded TITLE...".
int RunWindow(const QString& programDir)
{
    InitSettings(QString(), programDir);
    TDownloadSession session({});
    session.LoadTaskList();
    TBatchPlaylists batches(session, TBatchPlaylists::BesideTaskList(session));
    std::string loaded = "loaded";
    for (int i = 0; i < session.TaskCount(); ++i)
        loaded += ' ' + session.TaskSong(i).Song.Title.toStdString();
    std::cout << loaded << std::endl;
    const QString folder = IncludeBackslash(GetTempFolder());
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line);
        const QString title = command.section(QLatin1Char(' '), 1);
        if (command.startsWith(QLatin1String("add "))) {
            TNameValueList song;
            song.SetValue(SongKey::Title, title);
            song.SetValue(SongKey::SavePath, QStringLiteral("/music/") + title + QStringLiteral(".mp3"));
            session.AppendMediaTask(QStringLiteral("http://127.0.0.1:1/media/") + title,
                                    folder + title + QStringLiteral(".mtd"), song);
            batches.Add(BatchOf(title),
                        {{QStringLiteral("/music/") + title + QStringLiteral(".mp3"), 3, title, false}});
        } else if (command.startsWith(QLatin1String("drop "))) {
            for (int i = session.TaskCount() - 1; i >= 0; --i) {
                if (session.TaskSong(i).Song.Title == title)
                    session.RemoveTask(i);
            }
        }
        session.SaveTaskList();
        std::cout << "ok" << std::endl;
    }
    return 0;
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void soak();
    void twoWindows();

private:
    struct TWindow
    {
        std::unique_ptr<QProcess> Process;
        QSet<QString> Held;
    };
    // Starts window w and returns the titles it was offered; empty Process on failure.
    QStringList StartWindow(TWindow& window);
    // Sends a line to each window given and waits for every answer.
    bool Tell(const QList<std::pair<TWindow*, QString>>& lines);
    QSet<QString> TitlesInListFile() const;

    void Configure(QRandomGenerator& random);
    TCliResult RunDisturbed(QRandomGenerator& random, bool disturb);
    QStringList DownloadArgs() const;
    void NoteFailures(const TCliResult& r);
    void StartBatch(int batch);
    QHash<QString, QString> Archived() const;
    bool BatchSaved() const;
    void CheckBatch(bool last);

    HermeticEnv m_env;
    TSiteSim m_site;
    TCliProgram m_cli;
    QList<TSoakSong> m_songs;
    QString m_music;
    QString m_archive;
    QString m_dataFolder;
    TFigures m_figures;
    QStringList m_failures;
    QString m_siteMode;
    int m_edition = 0; // the site's edition of the streams; 0 is the references'
};

void TestSoak::soak()
{
    const int seconds =
        qEnvironmentVariableIsSet("TW_SOAK_SECONDS") ? qEnvironmentVariableIntValue("TW_SOAK_SECONDS") : 75;
    const int songCount =
        qEnvironmentVariableIsSet("TW_SOAK_SONGS") ? qEnvironmentVariableIntValue("TW_SOAK_SONGS") : 6;
    const quint64 seed = qEnvironmentVariableIsSet("TW_SOAK_SEED")
                             ? qEnvironmentVariable("TW_SOAK_SEED").toULongLong()
                             : QRandomGenerator::global()->generate64();
    qInfo("soak: seed %llu, %d s, %d songs", seed, seconds, songCount);
    QRandomGenerator random(seed);

    QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
    QVERIFY(m_cli.Prepare(m_env, m_site));
    // The user data folder, from the tool's "data<tab>folder" line.
    const QStringList paths = m_cli.Run({QStringLiteral("paths")}).OutLines();
    for (const QString& line : paths) {
        if (line.section(QLatin1Char('\t'), 0, 0) == QLatin1String("data"))
            m_dataFolder = line.section(QLatin1Char('\t'), 1);
    }
    QVERIFY2(!m_dataFolder.isEmpty(), qPrintable(paths.join(QLatin1Char('\n'))));
    const QString tempFolder = m_dataFolder + QLatin1String("Downloading");
    const QString referenceDir = m_env.Root() + QLatin1String("/reference");

    // Short songs of both kinds the site serves (AAC and Opus): each is
    // encoded whole, so its MP3 is the same whichever run made it.
    QList<TSiteSim::TSong> candidates;
    for (const TSiteSim::TSong& s : TSiteSim::Catalogue())
        if (!s.Large && s.Seconds <= 6)
            candidates.append(s);
    for (qsizetype i = candidates.size() - 1; i > 0; --i)
        candidates.swapItemsAt(i, qsizetype(random.bounded(quint32(i + 1))));
    for (const TSiteSim::TSong& s : candidates.mid(0, songCount))
        m_songs.append({s, {}, {}, {}});
    QVERIFY(!m_songs.isEmpty());

    // The references: each song alone, undisturbed.
    for (TSoakSong& song : m_songs) {
        const QString dir = referenceDir + QLatin1Char('/') + song.Site.Id;
        const TCliResult r =
            m_cli.Run({QStringLiteral("download"), song.Site.Id, QStringLiteral("--dir"), dir}, kRunTimeout);
        QVERIFY2(r.ExitCode == 0 && r.OutLines().size() == 1, qPrintable(r.Err));
        song.Reference = DecodeMp3(r.OutLines().first());
        song.ReferenceTags = ReadWithTagLib(r.OutLines().first());
        QVERIFY(song.Reference.Samples > 0);
        QVERIFY(!song.ReferenceTags.V2Title.isEmpty());
    }

    // Batches of the songs, each into a folder and an archive of its own: a
    // batch is checked once all its songs are saved, and the next begins.
    QElapsedTimer clock;
    clock.start();
    int batch = 0;
    StartBatch(++batch);
    while (clock.elapsed() < qint64(seconds) * 1000) {
        Configure(random);
        RunDisturbed(random, true);
        if (BatchSaved()) {
            CheckBatch(false);
            if (QTest::currentTestFailed())
                return;
            StartBatch(++batch);
        }
    }
    // The last batch's last runs end by themselves, still against a
    // misbehaving site; a song that fails in the last one is listed as failed.
    m_site.Get(QStringLiteral("/admin/media?chaos=15&rate=0&expire=none&norange=0&edition=0"));
    for (int i = 0; i < 3 && !BatchSaved(); ++i) {
        for (TSoakSong& song : m_songs)
            song.LastFailure.clear();
        RunDisturbed(random, false);
    }
    CheckBatch(true);
    if (QTest::currentTestFailed())
        return;

    // Nothing outside the target and temporary folders but the program's own
    // files, and no temporary anywhere.
    static const QRegularExpression temporary(QStringLiteral("\\.tw\\d+-[0-9a-f]{8}"));
    // The settings, the archives and the lock files writers take turns on beside them.
    static const QRegularExpression dataName(
        QStringLiteral("^(setting\\.dat|archive-\\d+\\.txt)(\\.lock)?$"));
    QStringList strays;
    QDirIterator it(m_env.Root(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (temporary.match(info.fileName()).hasMatch()) {
            strays.append(path);
            continue;
        }
        if (path.startsWith(m_env.ProgramDir() + QLatin1Char('/')) ||
            path.startsWith(referenceDir + QLatin1Char('/')) ||
            (path.startsWith(m_env.Root() + QLatin1String("/music/")) &&
             info.suffix() == QLatin1String("mp3")))
            continue;
        if (info.absolutePath() + QLatin1Char('/') == m_dataFolder &&
            dataName.match(info.fileName()).hasMatch())
            continue;
        if (info.fileName() == QLatin1String("UserFlag.ini"))
            continue;
        // A song's kept download part in the temporary folder is a stray as
        // well: every song is saved or failed by now.
        strays.append(QStringLiteral("%1 (%2 bytes)").arg(path).arg(info.size()));
    }
    QVERIFY2(strays.isEmpty(), qPrintable(strays.join(QLatin1Char('\n'))));

    qInfo().noquote()
        << QStringLiteral("soak: %1 songs in %2 batches of %3, %4 runs (%5 killed with -9, %6 stopped with "
                          "Ctrl+C, %7 ended by themselves, %8 crashed or hung); content changed %9 times, "
                          "%10 songs failed against changed content; site: %11; saved %12, failed %13, "
                          "lost 0, copies 0, stray files 0")
               .arg(m_figures.Songs)
               .arg(batch)
               .arg(m_songs.size())
               .arg(m_figures.Runs)
               .arg(m_figures.Kills)
               .arg(m_figures.Interrupts)
               .arg(m_figures.Finished)
               .arg(m_figures.Broken)
               .arg(m_figures.ContentChanges)
               .arg(m_figures.ChangedFailures)
               .arg(m_site.Get(QStringLiteral("/admin/stats"))
                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                        .join(QLatin1Char(' ')))
               .arg(m_figures.Saved)
               .arg(m_failures.size());
    for (const QString& r : std::as_const(m_failures))
        qInfo().noquote() << QStringLiteral("soak: failed: ") + r;
    QCOMPARE(m_figures.Broken, 0);
}

void TestSoak::StartBatch(int batch)
{
    m_music = m_env.Root() + QStringLiteral("/music/%1").arg(batch);
    m_archive = m_dataFolder + QStringLiteral("archive-%1.txt").arg(batch);
    for (TSoakSong& song : m_songs)
        song.LastFailure.clear();
}

QHash<QString, QString> TestSoak::Archived() const
{
    // id -> the path the archive says the song was saved to; an id twice is kept twice.
    QHash<QString, QString> saved;
    QFile archive(m_archive);
    if (!archive.open(QIODevice::ReadOnly))
        return saved;
    for (const QByteArray& line : archive.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.trimmed().isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        saved.insert(text.section(QLatin1Char('\t'), 0, 0), text.section(QLatin1Char('\t'), 1));
    }
    return saved;
}

bool TestSoak::BatchSaved() const
{
    const QHash<QString, QString> saved = Archived();
    return std::all_of(m_songs.cbegin(), m_songs.cend(),
                       [&](const TSoakSong& song) { return saved.contains(song.Site.Id); });
}

// Every song of the batch: saved once with the reference's samples and tags,
// or (last is set) failed with a reason.
void TestSoak::CheckBatch(bool last)
{
    const QHash<QString, QString> saved = Archived();
    QStringList expectedFiles;
    for (const TSoakSong& song : m_songs) {
        const QString id = song.Site.Id;
        ++m_figures.Songs;
        QVERIFY2(saved.count(id) <= 1, qPrintable(id + QLatin1String(" recorded twice")));
        if (saved.contains(id)) {
            const QString path = saved.value(id);
            QVERIFY2(QFileInfo(path).absolutePath() == m_music, qPrintable(path));
            const TAudio audio = DecodeMp3(path);
            QVERIFY2(audio.Samples == song.Reference.Samples,
                     qPrintable(QStringLiteral("%1: %2 samples, %3 expected")
                                    .arg(path)
                                    .arg(audio.Samples)
                                    .arg(song.Reference.Samples)));
            QVERIFY2(audio.Hash == song.Reference.Hash, qPrintable(path + QLatin1String(": other samples")));
            const TTagLibView tags = ReadWithTagLib(path);
            QCOMPARE(tags.V2Title, song.ReferenceTags.V2Title);
            QCOMPARE(tags.V2Artist, song.ReferenceTags.V2Artist);
            QCOMPARE(tags.V1Title, song.ReferenceTags.V1Title);
            QCOMPARE(tags.V2Pictures, song.ReferenceTags.V2Pictures);
            expectedFiles.append(QFileInfo(path).fileName());
            ++m_figures.Saved;
        } else {
            QVERIFY2(last, qPrintable(id + QLatin1String(" not saved")));
            QVERIFY2(!song.LastFailure.isEmpty(),
                     qPrintable(id + QLatin1String(": neither saved nor failed with a reason")));
            static const QRegularExpression reason(QStringLiteral(": failed at \\w+: \\S"));
            QVERIFY2(reason.match(song.LastFailure).hasMatch(), qPrintable(song.LastFailure));
            m_failures.append(song.LastFailure);
        }
    }
    // No song twice (a "(1)" copy of a song saved again is a fault), nothing
    // else in the target folder.
    QStringList inMusic = QDir(m_music).entryList(QDir::Files | QDir::Hidden);
    inMusic.sort();
    expectedFiles.sort();
    QVERIFY2(inMusic == expectedFiles, qPrintable(QStringLiteral("in %1: %2; expected: %3")
                                                      .arg(m_music, inMusic.join(QLatin1String(" | ")),
                                                           expectedFiles.join(QLatin1String(" | ")))));
}

// A new mood of the site for the next run.
void TestSoak::Configure(QRandomGenerator& random)
{
    static const int chaos[] = {0, 10, 25, 40};
    static const int rates[] = {0, 20000, 40000, 120000};
    // Now and then the streams change between two runs, and back.
    if (random.bounded(5) == 0) {
        m_edition = m_edition == 0 ? int(random.bounded(1, 256)) : 0;
        ++m_figures.ContentChanges;
    }
    m_siteMode = QStringLiteral("/admin/media?chaos=%1&seed=%2&rate=%3&expire=%4&norange=%5&edition=%6")
                     .arg(chaos[random.bounded(4)])
                     .arg(random.generate())
                     .arg(rates[random.bounded(4)])
                     .arg(random.bounded(3) == 0 ? QStringLiteral("use") : QStringLiteral("none"))
                     .arg(random.bounded(7) == 0 ? 1 : 0)
                     .arg(m_edition);
    m_site.Get(m_siteMode);
}

QStringList TestSoak::DownloadArgs() const
{
    QStringList args{QStringLiteral("download")};
    for (const TSoakSong& song : m_songs)
        args.append(song.Site.Id);
    return args + QStringList{QStringLiteral("--dir"), m_music, QStringLiteral("--archive"), m_archive};
}

// One run of all the songs (the archive skips the saved ones), stopped at a
// random moment when disturb is set.
TCliResult TestSoak::RunDisturbed(QRandomGenerator& random, bool disturb)
{
    ++m_figures.Runs;
    QProcess process;
    m_cli.Start(process, DownloadArgs());
    const int roll = int(random.bounded(100));
    int signal = 0;
    if (disturb && roll < 55)
        signal = SIGKILL;
    else if (disturb && roll < 70)
        signal = SIGINT;
    const int delay = int(random.bounded(50, 3000));
    if (signal != 0 && !process.waitForFinished(delay)) {
        ::kill(pid_t(process.processId()), signal);
        ++(signal == SIGKILL ? m_figures.Kills : m_figures.Interrupts);
    } else {
        signal = 0;
        ++m_figures.Finished;
    }
    // A run that has ended already is not waited for again (that would count as a time-out).
    TCliResult r;
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(kRunTimeout)) {
        process.kill();
        process.waitForFinished(10000);
        r.Crashed = true;
    }
    r.Crashed = r.Crashed || process.exitStatus() != QProcess::NormalExit;
    r.ExitCode = process.exitCode();
    r.Out = QString::fromUtf8(process.readAllStandardOutput());
    r.Err = QString::fromUtf8(process.readAllStandardError());
    // Only our signals may end a run abnormally (a Ctrl+C that comes before
    // the tool has set up its handler ends it as the default does): a crash,
    // or a run that had to be killed because it never ended, is a fault.
    if (r.Crashed && signal == 0) {
        ++m_figures.Broken;
        qWarning("soak: a run ended abnormally (exit code %d; site: %s)\n%s", r.ExitCode,
                 qPrintable(m_siteMode), qPrintable(r.Err));
    }
    NoteFailures(r);
    if (m_edition != 0)
        m_figures.ChangedFailures += int(r.Err.count(QStringLiteral(": failed at ")));
    return r;
}

QStringList TestSoak::StartWindow(TWindow& window)
{
    window.Process = std::make_unique<QProcess>();
    window.Process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.Process->start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--window"), m_env.ProgramDir()});
    while (window.Process->waitForReadyRead(30000) || window.Process->canReadLine()) {
        if (window.Process->canReadLine()) {
            const QString line = QString::fromUtf8(window.Process->readLine()).trimmed();
            if (line.startsWith(QLatin1String("loaded")))
                return line.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1);
        }
    }
    window.Process.reset();
    return {};
}

bool TestSoak::Tell(const QList<std::pair<TWindow*, QString>>& lines)
{
    for (const auto& [window, line] : lines)
        window->Process->write(line.toUtf8() + '\n');
    for (const auto& [window, line] : lines) {
        while (!window->Process->canReadLine()) {
            if (!window->Process->waitForReadyRead(30000))
                return false;
        }
        if (window->Process->readLine().trimmed() != "ok")
            return false;
    }
    return true;
}

QSet<QString> TestSoak::TitlesInListFile() const
{
    TDownloadListFile file;
    QSet<QString> titles;
    if (!file.Load(GetSettings()->UserDataPath() + QStringLiteral("downloadlist.sav")))
        return {QStringLiteral("(unreadable)")};
    const int count = file.ReadInteger(QStringLiteral("Global"), QStringLiteral("ItemCount"), 0);
    for (const auto& [number, section] : file.TaskSections(count))
        titles.insert(TNameValueList(FromCommaText(TDownloadListFile::Read(section, u"Comment")))
                          .Value(SongKey::Title));
    return titles;
}

void TestSoak::twoWindows()
{
    const int seconds = qEnvironmentVariableIsSet("TW_SOAK_WINDOW_SECONDS")
                            ? qEnvironmentVariableIntValue("TW_SOAK_WINDOW_SECONDS")
                            : 20;
    const quint64 seed = qEnvironmentVariableIsSet("TW_SOAK_SEED")
                             ? qEnvironmentVariable("TW_SOAK_SEED").toULongLong()
                             : QRandomGenerator::global()->generate64();
    qInfo("soak: two windows: seed %llu, %d s", seed, seconds);
    QRandomGenerator random(seed);
    const QString constants = m_env.ProgramDir() + QStringLiteral("/const.dat");
    if (!QFileInfo::exists(constants)) // run alone, without the first case's program folder
        HermeticEnv::WriteFile(constants, "[setting]\nApp.ConfigPath=Tw\nApp.Name=Tunewell\nDownloadURL=\n");
    InitSettings(QString(), m_env.ProgramDir());
    auto freeSettings = qScopeGuard([] { FreeSettings(); });
    // A data folder of its own: the first case's is the tool's.
    QFile::remove(GetSettings()->UserDataPath() + QStringLiteral("downloadlist.sav"));
    QFile::remove(GetSettings()->UserDataPath() + QStringLiteral("batches.sav"));

    TWindow windows[2];
    for (TWindow& w : windows) {
        QVERIFY(StartWindow(w).isEmpty());
        QVERIFY(w.Process);
    }
    int added = 0, dropped = 0, kills = 0, steps = 0, concurrent = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64(seconds) * 1000) {
        ++steps;
        const int dice = int(random.bounded(100));
        TWindow& one = windows[random.bounded(2)];
        if (dice < 50) {
            // Both windows add at the same moment: their writes meet at the lock.
            const QString a = QStringLiteral("t%1").arg(added++);
            const QString b = QStringLiteral("t%1").arg(added++);
            QVERIFY(
                Tell({{&windows[0], QStringLiteral("add ") + a}, {&windows[1], QStringLiteral("add ") + b}}));
            windows[0].Held.insert(a);
            windows[1].Held.insert(b);
            ++concurrent;
        } else if (dice < 80) {
            if (one.Held.isEmpty())
                continue;
            const QList<QString> held = one.Held.values();
            const QString title = held[qsizetype(random.bounded(quint32(held.size())))];
            QVERIFY(Tell({{&one, QStringLiteral("drop ") + title}}));
            one.Held.remove(title);
            ++dropped;
        } else {
            ::kill(pid_t(one.Process->processId()), SIGKILL);
            QVERIFY(one.Process->waitForFinished(10000));
            ++kills;
            const QSet<QString> orphans = one.Held;
            const QStringList offered = StartWindow(one);
            QVERIFY(one.Process);
            // Offered what the killed window held, none of the running one's.
            QCOMPARE(QSet<QString>(offered.cbegin(), offered.cend()), orphans);
            one.Held = orphans;
        }
        const QSet<QString> expected = windows[0].Held | windows[1].Held;
        const QSet<QString> inFile = TitlesInListFile();
        QVERIFY2(inFile == expected,
                 qPrintable(QStringLiteral("step %1: the file holds %2 tasks, the windows %3")
                                .arg(steps)
                                .arg(inFile.size())
                                .arg(expected.size())));
    }
    // Both killed: the next start is offered every task, each with its batch.
    const QSet<QString> expected = windows[0].Held | windows[1].Held;
    for (TWindow& w : windows) {
        ::kill(pid_t(w.Process->processId()), SIGKILL);
        QVERIFY(w.Process->waitForFinished(10000));
        w.Process.reset();
    }
    TWindow next;
    const QStringList offered = StartWindow(next);
    QVERIFY(next.Process);
    QCOMPARE(QSet<QString>(offered.cbegin(), offered.cend()), expected);
    next.Process->closeWriteChannel();
    QVERIFY(next.Process->waitForFinished(10000));
    TDownloadSession session({});
    session.LoadTaskList();
    TBatchPlaylists batches(session, TBatchPlaylists::BesideTaskList(session));
    int missingBatches = 0;
    for (const QString& title : expected)
        missingBatches += batches.Entries(BatchOf(title)).isEmpty() ? 1 : 0;
    QCOMPARE(missingBatches, 0);
    qInfo().noquote() << QStringLiteral(
                             "soak: two windows: %1 steps, %2 tasks added (%3 pairs at once), %4 "
                             "removed, %5 windows killed with -9; %6 tasks left, offered %7 at the "
                             "end with their batches; lost 0, taken twice 0")
                             .arg(steps)
                             .arg(added)
                             .arg(concurrent)
                             .arg(dropped)
                             .arg(kills)
                             .arg(expected.size())
                             .arg(offered.size());
}

void TestSoak::NoteFailures(const TCliResult& r)
{
    for (const QString& line : r.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        for (TSoakSong& song : m_songs) {
            if (line.startsWith(QStringLiteral("tunewell-cli: ") + song.Site.Id +
                                QStringLiteral(": failed at ")))
                song.LastFailure = line;
        }
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().value(1) == QLatin1String("--window"))
        return RunWindow(app.arguments().value(2));
    TestSoak test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_Soak.moc"
