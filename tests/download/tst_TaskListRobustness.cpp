// The task list loader over damaged files: every truncation of a real list
// file and thousands of random corruptions. Nothing may crash or read out of
// bounds, and whatever loads keeps the loader's rules (absolute file names
// that cannot climb, states and redirect themes in range). Run in the
// AddressSanitizer build too (scripts/test-asan).
#include "DownloadItem.h"
#include "DownloadList.h"
#include "HermeticEnv.h"
#include "MultiDownloader.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>

// Feeds damaged copies of one saved task list back to the loader and checks each result against a
// fixed set of rules. initTestCase builds the list through TMultiDownloader, saves it and keeps
// its bytes in m_list, which the tests copy but do not change. Each case goes to Load, which
// overwrites m_file and reads it with a new TMultiDownloader. initTestCase has to come first,
// because Load measures against m_tasks and writes to m_file.
class TestTaskListRobustness : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    QByteArray m_list;
    int m_tasks = 0;
    QString m_file;

    // Loads bytes as the list file; false when a loaded task broke a rule.
    bool Load(const QByteArray& bytes, const char* what)
    {
        HermeticEnv::WriteFile(m_file, bytes);
        TMultiDownloader md;
        // Damage must not turn into a failed load: even the empty file, n = 0 in everyTruncation,
        // has to return true here.
        if (!md.DownloadList()->LoadFromFile(m_file)) {
            qWarning("%s: an existing file did not load", what);
            return false;
        }
        const TDownloadList& list = *md.DownloadList();
        // One task beyond the saved count is tolerated: from a list of 12, 13 pass and 14 fail.
        if (list.ItemCount() > m_tasks + 1) {
            qWarning("%s: %d tasks from a list of %d", what, list.ItemCount(), m_tasks);
            return false;
        }
        for (int i = 0; i < list.ItemCount(); ++i) {
            const TDownloadItem* item = list.GetItem(i);
            const QString name = item->FileName();
            const QStringList parts = name.split(QLatin1Char('/'));
            // An empty name is accepted. Otherwise ".." counts only as a whole path part:
            // "/dl/../x" splits into "", "dl", ".." and "x" and fails, while "/dl/a..b" passes.
            if (!name.isEmpty() && (!name.startsWith(QLatin1Char('/')) ||
                                    parts.contains(QLatin1String("..")) || name.contains(QChar(0)))) {
                qWarning("%s: file name %s loaded", what, qPrintable(name));
                return false;
            }
            const EDownloadState state = item->DownloadState();
            const ERedirectTheme theme = item->RedirectOptions().RedirectTheme;
            if ((state != KReady && state != KFinished) || theme < KDirect || theme > KCustom ||
                list.GetKey(i).isEmpty()) {
                qWarning("%s: task %d out of range", what, i);
                return false;
            }
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        m_file = m_env->Root() + QStringLiteral("/downloadlist.sav");
        // A real list as the program writes it: odd titles, comments with
        // separators and quotes, finished and waiting tasks, several themes.
        TMultiDownloader md;
        const QStringList titles{QStringLiteral("Plain"), QStringLiteral("Comma, \"quoted\" and =equals"),
                                 QStringLiteral("夏の歌 – Zoë"), QStringLiteral("  blanks  "),
                                 QStringLiteral("[section]")};
        // The three cycles mix title, theme and state. Task 9, for example, takes title 9 % 5 = 4,
        // "[section]", theme 9 % 3 = 0, and is finished because 9 % 4 = 1.
        for (int i = 0; i < 12; ++i) {
            const QString title = titles[i % titles.size()];
            QVERIFY(md.Append(QStringLiteral("http://h/t?v=%1").arg(i),
                              m_env->Root() + QStringLiteral("/dl/%1 %2.mtd").arg(i).arg(title), i % 3 != 0,
                              ERedirectTheme(i % 3), QStringLiteral("http://h/r%1").arg(i)));
            TDownloadItem* item = md.DownloadList()->GetItem(i);
            item->Comment().SetValue(QStringLiteral("Title"), title);
            item->Comment().SetValue(QStringLiteral("SavePath"), QStringLiteral("/music/%1.mp3").arg(title));
            if (i % 4 == 1)
                item->LoadState(KFinished);
        }
        m_tasks = md.DownloadList()->ItemCount();
        QVERIFY(md.DownloadList()->SaveToFile(m_file));
        m_list = HermeticEnv::ReadFile(m_file);
        // Guards the other tests: a nearly empty list would leave them little to damage.
        QVERIFY(m_list.size() > 1000);
        QVERIFY(Load(m_list, "intact"));
    }

    void everyTruncation()
    {
        // Runs from the empty file to one byte short of the whole list, which initTestCase has
        // already loaded intact.
        for (qsizetype n = 0; n < m_list.size(); ++n)
            QVERIFY2(Load(m_list.left(n), "truncation"), qPrintable(QString::number(n)));
    }

    void randomCorruption()
    {
        // The fixed seed lets a failing round, whose number is printed, be met again on the next
        // run.
        QRandomGenerator random(20261215);
        // Bytes that look like list syntax or path parts, plus 0x80 and 0xFF, neither of which can
        // begin a UTF-8 character.
        static const char interesting[] = {'\0', '\n', '\r', '[', ']',    '=',
                                           ',',  '"',  '/',  '.', '\x80', '\xFF'};
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = m_list;
            const int edits = 1 + int(random.bounded(8));
            // bounded needs a range above zero, hence the check for empty bytes. Eight removals
            // take at most 8 * 64 = 512 bytes from a list of more than 1000.
            for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
                const qsizetype at = random.bounded(int(bytes.size()));
                switch (random.bounded(4)) {
                case 0:
                    bytes[at] = char(random.bounded(256));
                    break;
                case 1:
                    bytes[at] = interesting[random.bounded(int(sizeof interesting))];
                    break;
                case 2:
                    bytes.insert(at, QByteArray(1 + int(random.bounded(16)), char(random.bounded(256))));
                    break;
                default:
                    // A count that reaches past the end just cuts the rest off.
                    bytes.remove(at, 1 + int(random.bounded(64)));
                    break;
                }
            }
            QVERIFY2(Load(bytes, "corruption"), qPrintable(QString::number(round)));
        }
    }
};

QTEST_GUILESS_MAIN(TestTaskListRobustness)
#include "tst_TaskListRobustness.moc"
