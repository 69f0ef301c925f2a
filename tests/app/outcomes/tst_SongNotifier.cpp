// The song notifications on a clock the test moves: the first song of a
// quiet spell told at once, songs within the interval after it told together
// once it has passed, failures with their reason, and the option that turns
// them off.
#include "DownloadItem.h"
#include "DownloadList.h"
#include "DownloadSession.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "MultiDownloader.h"
#include "SongNotifier.h"

#include <QtTest>

namespace {

struct TNotice
{
    QString Title;
    QString Message;
    bool Failed;
};

} // namespace

class TestSongNotifier : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_now = 5000;
        m_notices.clear();
    }

    // What each arrival is told as, in the order the notices are shown.
    void coalescing_data()
    {
        QTest::addColumn<QStringList>("events"); // "+title" saved, "-title" failed, "tick N" moves the clock
        QTest::addColumn<QStringList>("shown");  // "title|message|failed?"
        QTest::newRow("one song") << QStringList{"+Alpha"} << QStringList{"Alpha|/m/Alpha.mp3|0"};
        QTest::newRow("three at once: the first, then the other two")
            << QStringList{"+A", "+B", "+C", "tick 1000"}
            << QStringList{"A|/m/A.mp3|0", "2 songs finished|B\nC|0"};
        QTest::newRow("a burst of four after the interval")
            << QStringList{"+A", "tick 200", "+B", "+C", "-D", "+E", "tick 800"}
            << QStringList{"A|/m/A.mp3|0", "3 songs finished, 1 failed|B\nC\nE\nFailed: D|1"};
        QTest::newRow("spaced songs each alone")
            << QStringList{"+A", "tick 1000", "+B", "tick 1500", "-C"}
            << QStringList{"A|/m/A.mp3|0", "B|/m/B.mp3|0", "Failed: C|no stream|1"};
        QTest::newRow("failures only")
            << QStringList{"-A", "-B", "-C", "tick 999", "tick 1"}
            << QStringList{"Failed: A|no stream|1", "2 songs failed|Failed: B\nFailed: C|1"};
    }
    void coalescing()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, shown);
        // The interval is long enough that its timer never fires during the
        // test: only the moves of the fake clock and Poll decide.
        TSongNotifier notifier(1000, [this] { return m_now; });
        Record(notifier);
        for (const QString& e : std::as_const(events)) {
            if (e.startsWith("tick ")) {
                m_now += e.mid(5).toInt();
                notifier.Poll();
            } else if (e.startsWith('+')) {
                notifier.SongSaved(e.mid(1), "/m/" + e.mid(1) + ".mp3");
            } else {
                notifier.SongFailed(e.mid(1), "no stream");
            }
        }
        QCOMPARE(Shown(), shown);
        QCOMPARE(notifier.Waiting(), 0);
    }

    // Songs that end inside the interval are told when its timer fires, on
    // the real clock.
    void timerTellsTheRest()
    {
        TSongNotifier notifier(20);
        Record(notifier);
        notifier.SongSaved("A", "/m/A.mp3");
        notifier.SongFailed("B", QString());
        notifier.SongSaved("C", "/m/C.mp3");
        QCOMPARE(Shown(), QStringList{"A|/m/A.mp3|0"});
        QTRY_COMPARE(m_notices.size(), 2);
        QCOMPARE(Shown().last(), QStringLiteral("1 songs finished, 1 failed|C\nFailed: B|1"));
    }

    // A title or a server's reason is text in any notification service: no
    // markup character reaches it, and a long reason is cut.
    void markupFromOutsideIsText()
    {
        TSongNotifier notifier(1000, [this] { return m_now; });
        Record(notifier);
        notifier.SongFailed("<b>T</b> & Co",
                            "HTTP 403 <img src=\"file:///etc/passwd\"> " + QString(500, 'z'));
        QCOMPARE(m_notices.size(), 1);
        QCOMPARE(m_notices[0].Title, QString::fromUtf8("Failed: \u2039b\u203AT\u2039/b\u203A \uFF06 Co"));
        const QString message = m_notices[0].Message;
        QVERIFY2(
            message.startsWith(QString::fromUtf8("HTTP 403 \u2039img src=\"file:///etc/passwd\"\u203A zz")),
            qPrintable(message));
        QVERIFY2(message.endsWith("zzz...") && message.size() <= 200, qPrintable(message));
        for (const QString& text : {m_notices[0].Title, message})
            QVERIFY2(!text.contains('<') && !text.contains('>') && !text.contains('&'), qPrintable(text));
    }

    // The option is read at each song: off, a failed task tells nothing; on, it does.
    void followsTheOption()
    {
        HermeticEnv env;
        HermeticEnv::WriteFile(env.ProgramDir() + QStringLiteral("/const.dat"),
                               "[setting]\nApp.ConfigPath=Tw\nApp.Name=Tunewell\nDownloadURL=\n");
        InitSettings(QString(), env.ProgramDir());
        {
            TDownloadSession session({});
            TSongNotifier notifier(0, [this] { return m_now; });
            notifier.Follow(session);
            Record(notifier);
            // Nothing listens on port 1 of the loopback: the task fails at once.
            for (const bool on : {false, true}) {
                GetSettings()->SetSettingBool("Settings.Notifications", on);
                const int index = session.TaskCount();
                TNameValueList song;
                song.SetValue("Title", "Song " + QString::number(index));
                QVERIFY(session.AppendMediaTask("http://127.0.0.1:1/song" + QString::number(index),
                                                env.Root() + "/t" + QString::number(index) + ".mtd", song));
                session.Resume();
                QTRY_COMPARE(session.Task(index)->DownloadState(), KFailed);
                m_now += 10;
            }
            QCOMPARE(m_notices.size(), 1);
            QVERIFY(m_notices[0].Failed);
            QCOMPARE(m_notices[0].Title, QStringLiteral("Failed: Song 1"));
        }
        FreeSettings();
    }

private:
    void Record(TSongNotifier& notifier)
    {
        connect(&notifier, &TSongNotifier::Notify, this,
                [this](const QString& title, const QString& message, bool failed) {
                    m_notices.append({title, message, failed});
                });
    }
    QStringList Shown() const
    {
        QStringList out;
        for (const TNotice& n : m_notices)
            out.append(n.Title + '|' + n.Message + '|' + (n.Failed ? '1' : '0'));
        return out;
    }

    qint64 m_now = 0;
    QList<TNotice> m_notices;
};

QTEST_GUILESS_MAIN(TestSongNotifier)
#include "tst_SongNotifier.moc"
