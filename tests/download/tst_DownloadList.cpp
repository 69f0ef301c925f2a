// Download tasks and their list without a network: the refusal rules, the
// choice of the next task, the clear and move operations and the task list
// file with awkward comment lines and damaged files.
#include "CommaText.h"
#include "DownloadItem.h"
#include "DownloadList.h"
#include "DownloadListFile.h"
#include "HermeticEnv.h"
#include "MultiDownloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Makes a task on the heap and puts its state in directly with LoadState, so a list of finished,
// failed or running tasks can be set up without starting one. The caller owns the pointer until a
// list's Append accepts it.
TDownloadItem* NewItem(const QString& url, const QString& file, EDownloadState state = KReady)
{
    auto* item = new TDownloadItem();
    item->SetURL(url);
    item->SetFileName(file);
    item->LoadState(state);
    return item;
}

// Joins the keys in list order, so one string comparison checks both which tasks are left and
// their order: three tasks u0, u1 and u2 give "u0 u1 u2".
QString Keys(const TDownloadList& list)
{
    QStringList keys;
    for (int i = 0; i < list.ItemCount(); ++i)
        keys << list.GetKey(i);
    return keys.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs initTestCase first and runs a slot that has a _data partner once per row. One
// environment folder serves the whole class, so files left by one test or row are still there for
// the next; a test that needs a certain starting file has to write or remove it itself.
class TestDownloadList : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;

    // Shared by listFileRoundTrip and damagedFiles, each of which writes the file before loading
    // it. Needs m_env, so it may only be called once initTestCase has run.
    QString ListFile() const { return m_env->Root() + QStringLiteral("/downloadlist.sav"); }

private slots:
    void initTestCase() { m_env = std::make_unique<HermeticEnv>(); }

    void newTaskDefaults()
    {
        // Declared before the item so that it outlives it: the handler below holds a reference to
        // this list, and locals are destroyed in reverse order.
        QList<EDownloadState> seen;
        TDownloadItem item;
        QCOMPARE(item.DownloadState(), KReady);
        QCOMPARE(item.DownloadType(), KFile);
        QCOMPARE(item.Agent(), QStringLiteral("MultiDownloader"));
        QCOMPARE(item.AcceptTypes(), QStringLiteral("*/*"));
        QCOMPARE(item.YoutubeVideoFmt(), -1);
        QVERIFY(item.FLVGet() != nullptr);
        item.OnStateChanged = [&](QObject*, const QString&, EDownloadState s) { seen << s; };
        // Reset of a never-started task changes nothing and says nothing.
        item.SetURL(QStringLiteral("http://h/a?v=1"));
        item.Reset();
        QCOMPARE(item.URL(), QStringLiteral("http://h/a?v=1"));
        QVERIFY(seen.isEmpty());
        // Abort shows two events; an empty address fails at once.
        item.Abort();
        QCOMPARE(seen, (QList<EDownloadState>{KAbort, KReady}));
        item.SetURL(QString());
        item.Download();
        // No event loop runs between the call and this check, so the refusal has to happen inside
        // Download() itself.
        QCOMPARE(item.DownloadState(), KFailed);
        item.ReDownload();
        // The address is still empty, so a ReDownload that started the task at once would show
        // KFailed again. KReady means the task is only waiting to be chosen.
        QCOMPARE(item.DownloadState(), KReady);
    }

    void appendRefusals()
    {
        TDownloadList list;
        QVERIFY(list.Append(NewItem(QStringLiteral("  http://h/t?v=A "), QStringLiteral("/tmp/a.mtd"))));
        // The key is the address without the blanks around it, so the same address with other
        // blanks cannot slip past the duplicate check.
        QCOMPARE(list.GetKey(0), QStringLiteral("http://h/t?v=A"));
        // Same first address while the first task is unfinished.
        std::unique_ptr<TDownloadItem> same(
            NewItem(QStringLiteral("  http://h/t?v=A "), QStringLiteral("/tmp/b.mtd")));
        // Only the address clashes, as the file names differ. A refused item stays with the
        // caller, which is why it sits in a unique_ptr here; a bare NewItem may only be passed
        // where Append is expected to accept it.
        QVERIFY(!list.Append(same.get()));
        // The same file name, also against a finished task.
        QVERIFY(
            list.Append(NewItem(QStringLiteral("http://h/t?v=B"), QStringLiteral("/tmp/B.mtd"), KFinished)));
        std::unique_ptr<TDownloadItem> sameName(
            NewItem(QStringLiteral("http://h/t?v=C"), QStringLiteral("/tmp/B.mtd")));
        // The address ending in C is new, so the file name alone causes this refusal. A finished
        // task gives its address free but keeps its file name, as a second download would write
        // over the finished file.
        QVERIFY(!list.Append(sameName.get()));
        QCOMPARE(list.ItemCount(), 2);
        // Once the first task with an address has finished, the address is free again.
        QVERIFY(list.Append(NewItem(QStringLiteral("http://h/t?v=B"), QStringLiteral("/tmp/c.mtd"))));
        QVERIFY(list.IsSaveFileNameExists(QStringLiteral("/tmp/c.mtd")));
        // The list now holds A at 0, the finished B at 1 and the ready B at 2. With false the
        // finished task is passed over and 2 is found; with true the first match counts, which is
        // 1.
        QCOMPARE(list.GetIndexByURL(QStringLiteral("http://h/t?v=B"), false), 2);
        QCOMPARE(list.GetIndexByURL(QStringLiteral("http://h/t?v=B"), true), 1);
        // On this file system names differing in letter case are two files:
        // "Love" and "LOVE" in one folder are two songs.
        QVERIFY(!list.IsSaveFileNameExists(QStringLiteral("/TMP/C.mtd")));
        // Differs only in case from /tmp/B.mtd at index 1, and is accepted as the fourth task.
        QVERIFY(list.Append(NewItem(QStringLiteral("http://h/t?v=D"), QStringLiteral("/tmp/b.MTD"))));
        QCOMPARE(list.ItemCount(), 4);

        // The same rules through the scheduler's own Append, which takes strings instead of an
        // item. Each refused call shares just one thing with the first task: first the address,
        // then the file name.
        TMultiDownloader md;
        QVERIFY(
            md.Append(QStringLiteral("http://h/t?v=A"), QStringLiteral("/tmp/a.mtd"), true, KYouTube, {}));
        QVERIFY(
            !md.Append(QStringLiteral("http://h/t?v=A"), QStringLiteral("/tmp/x.mtd"), true, KYouTube, {}));
        QVERIFY(
            !md.Append(QStringLiteral("http://h/t?v=Z"), QStringLiteral("/tmp/a.mtd"), true, KYouTube, {}));
        QCOMPARE(md.DownloadList()->ItemCount(), 1);
        const TRedirOptions expected{true, KYouTube, QString()};
        QCOMPARE(md.DownloadList()->GetItem(0)->RedirectOptions(), expected);
        // The original options must start equal to the current ones, because a task that is reset
        // or aborted goes back to them after a redirect has changed the current ones.
        QCOMPARE(md.DownloadList()->GetItem(0)->OrgRedirectOptions(), expected);
    }

    void idleIndex_data()
    {
        // Each row gives the task states in list order, the limit, and the index GetIdleIndex
        // should choose: the first KReady task, or -1 if none is ready or the active tasks already
        // fill the limit.
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<int>("maxTasks");
        QTest::addColumn<int>("expected");
        // The two downloading tasks use up the limit of 2, so the ready task at index 3 has to
        // wait. In the next row only one is downloading, and the ready task at index 2 is chosen.
        QTest::newRow("limit reached before the ready task")
            << QList<int>{KDownloading, KFailed, KDownloading, KReady} << 2 << -1;
        QTest::newRow("failed tasks do not count") << QList<int>{KDownloading, KFailed, KReady} << 2 << 2;
        QTest::newRow("finished tasks do not count") << QList<int>{KFinished, KFinished, KReady} << 1 << 2;
        QTest::newRow("nothing ready") << QList<int>{KFinished, KFailed} << 5 << -1;
        // A task that is still connecting holds a slot like a downloading one: 1 of 1 is taken, so
        // the answer is -1.
        QTest::newRow("connecting counts") << QList<int>{KBeforeConnecting, KReady} << 1 << -1;
        QTest::newRow("first ready wins") << QList<int>{KReady, KReady} << 5 << 0;
        QTest::newRow("paused tasks do not count") << QList<int>{KPaused, KPaused, KReady} << 1 << 2;
        QTest::newRow("paused tasks are not ready") << QList<int>{KPaused} << 5 << -1;
    }
    void idleIndex()
    {
        QFETCH(QList<int>, states);
        QFETCH(int, maxTasks);
        QFETCH(int, expected);
        TDownloadList list;
        list.SetMaxTasks(maxTasks);
        // Each task gets its own address and file name, so Append refuses none and the list index
        // equals the index in the row. The addresses need not work, as nothing is started.
        for (int i = 0; i < states.size(); ++i)
            QVERIFY(list.Append(NewItem(QStringLiteral("u%1").arg(i), QStringLiteral("/f%1").arg(i),
                                        EDownloadState(states[i]))));
        QCOMPARE(list.GetIdleIndex(), expected);
    }

    void clearAndMove()
    {
        TDownloadList list;
        const QList<int> states{KFinished, KReady, KFinished, KFailed, KReady};
        for (int i = 0; i < states.size(); ++i)
            list.Append(NewItem(QStringLiteral("u%1").arg(i), QStringLiteral("/f%1").arg(i),
                                EDownloadState(states[i])));
        // Moving the first task up or the last one down must leave the order alone, not wrap round
        // or step outside the list.
        list.MoveUp(0);
        list.MoveDown(4);
        QCOMPARE(Keys(list), QStringLiteral("u0 u1 u2 u3 u4"));
        // Each move swaps two neighbours: MoveDown(0) gives u1 u0 u2 u3 u4, then MoveUp(4) gives
        // u1 u0 u2 u4 u3.
        list.MoveDown(0);
        list.MoveUp(4);
        QCOMPARE(Keys(list), QStringLiteral("u1 u0 u2 u4 u3"));
        // With five tasks the valid indexes are 0 to 4. Removing at 9 or -1 does nothing, and
        // asking for item 5 gives null.
        list.RemoveByIndex(9);
        list.RemoveByIndex(-1);
        QVERIFY(list.GetItem(5) == nullptr);
        // Goes by state, not position: u0 and u2 are the finished ones, and the other three keep
        // their order.
        list.ClearCompleted();
        QCOMPARE(Keys(list), QStringLiteral("u1 u4 u3"));
        list.Remove(list.GetItem(1));
        QCOMPARE(Keys(list), QStringLiteral("u1 u3"));
        // What is left is u1, ready, and u3, failed. Both count as incomplete, so the list ends up
        // empty.
        list.ClearInCompleted();
        QCOMPARE(list.ItemCount(), 0);
    }

    void commaText_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringList{"a=1", "b=2"} << "a=1,b=2";
        // Unquoted blanks and commas separate items on reading, so an item holding either is
        // quoted as a whole. Without the quotes "Title=A b" would come back as two lines.
        QTest::newRow("blank and comma")
            << QStringList{"Title=A b", "Album=x,y"} << "\"Title=A b\",\"Album=x,y\"";
        QTest::newRow("quotes doubled") << QStringList{"T=\"Q\" Love"} << "\"T=\"\"Q\"\" Love\"";
        // An empty line is written as a pair of quotes, so it comes back as an item of its own.
        QTest::newRow("empty line kept") << QStringList{"a", "", "b"} << "a,\"\",b";
        QTest::newRow("non-ASCII unquoted")
            << QStringList{QString::fromUtf8("Title=Ночь")} << QString::fromUtf8("Title=Ночь");
    }
    void commaText()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        QCOMPARE(ToCommaText(lines), text);
        QCOMPARE(FromCommaText(text), lines);
        // Blanks between unquoted items separate them, as the format always did.
        QCOMPARE(FromCommaText(QStringLiteral(" a b ,c")), (QStringList{"a", "b", "c"}));
        // A comma always announces another item, so one at the end yields a last empty line.
        // Blanks before a comma do not: " a b ,c" above gives three items, with nothing empty
        // after b.
        QCOMPARE(FromCommaText(QStringLiteral("a,")), (QStringList{"a", ""}));
    }

    // Saved and loaded back: every field, awkward comment lines, states and
    // redirect options; a shorter list over a longer old file.
    void listFileRoundTrip()
    {
        // Quotes, a comma, blanks, letters outside ASCII, an empty value and a tab. The lines are
        // later compared as a whole list, so their order must survive as well.
        const QStringList awkward{QStringLiteral("Title=\"Quoted\" Love, part 2"),
                                  QString::fromUtf8("Artist=Zoë Almeida & Сергей"),
                                  QStringLiteral("SavePath=/music/My Song.mp3"),
                                  QString::fromUtf8("Album=東京の夜"),
                                  QStringLiteral("Empty="),
                                  QStringLiteral("Tab=a\tb")};
        {
            // Puts a list of five tasks, sections [0] to [4], into the file first. The four tasks
            // saved below then have to get rid of [4] and not just write over the first four.
            TMultiDownloader md;
            for (int i = 0; i < 5; ++i)
                QVERIFY(md.Append(QStringLiteral("http://h/t?v=%1").arg(i),
                                  m_env->Root() + QStringLiteral("/dl/%1.mtd").arg(i), true, KYouTube, {}));
            QVERIFY(md.DownloadList()->SaveToFile(ListFile()));
        }
        TMultiDownloader md;
        TDownloadList* list = md.DownloadList();
        QVERIFY(md.Append(QStringLiteral("http://h/t?v=a"), m_env->Root() + QStringLiteral("/dl/a.mtd"), true,
                          KYouTube, {}));
        QVERIFY(md.Append(QStringLiteral("http://h/t?v=b"), m_env->Root() + QStringLiteral("/dl/b.mtd"),
                          false, KCustom, QStringLiteral("http://h/next")));
        QVERIFY(md.Append(QStringLiteral("http://h/t?v=c"), m_env->Root() + QStringLiteral("/dl/c.mtd"), true,
                          KDirect, QStringLiteral("http://h/direct")));
        QVERIFY(md.Append(QStringLiteral("http://h/t?v=d"), m_env->Root() + QStringLiteral("/dl/d.mtd"), true,
                          KYouTube, {}));
        // States are set after Append and without starting anything. The four tasks cover ready,
        // finished, failed and paused, in that order.
        list->GetItem(3)->LoadState(KPaused);
        list->GetItem(0)->Comment() = TNameValueList(awkward);
        list->GetItem(0)->SetCaption(QString::fromUtf8("Caption, with ü"));
        list->GetItem(1)->LoadState(KFinished);
        list->GetItem(2)->LoadState(KFailed);
        QVERIFY(list->SaveToFile(ListFile()));

        const QByteArray bytes = HermeticEnv::ReadFile(ListFile());
        QVERIFY(!bytes.contains("[4]")); // the old, longer list's removed tasks go
        QVERIFY(bytes.contains(QString::fromUtf8("Album=東京の夜").toUtf8()));

        TMultiDownloader loaded;
        QVERIFY(loaded.DownloadList()->LoadFromFile(ListFile()));
        TDownloadList* back = loaded.DownloadList();
        QCOMPARE(back->ItemCount(), 4);
        QCOMPARE(back->GetItem(0)->Comment().Lines(), awkward);
        // Names are found whatever their letter case: the line itself is spelled SavePath.
        QCOMPARE(back->GetItem(0)->Comment().Value(QStringLiteral("savepath")),
                 QStringLiteral("/music/My Song.mp3"));
        QCOMPARE(back->GetItem(0)->Caption(), QString::fromUtf8("Caption, with ü"));
        QCOMPARE(back->GetItem(0)->FileName(), m_env->Root() + QStringLiteral("/dl/a.mtd"));
        QCOMPARE(back->GetItem(0)->URL(), QStringLiteral("http://h/t?v=a"));
        QCOMPARE(back->GetItem(0)->DownloadState(), KReady);
        QCOMPARE(back->GetItem(1)->DownloadState(), KFinished);
        // No byte was fetched in this test; a task loaded as finished reports full progress from
        // its state alone.
        QCOMPARE(back->GetItem(1)->ProgressPercent(), 100);
        // Saved as failed, loaded as ready, so a failed task gets another try after a restart.
        QCOMPARE(back->GetItem(2)->DownloadState(), KReady);
        QCOMPARE(back->GetItem(3)->DownloadState(), KPaused); // stays paused until the user resumes it
        const TRedirOptions custom{false, KCustom, QStringLiteral("http://h/next")};
        QCOMPARE(back->GetItem(1)->RedirectOptions(), custom);
        // The saved options fill both the current and the original set, so a later reset of a
        // loaded task still knows its redirect.
        QCOMPARE(back->GetItem(1)->OrgRedirectOptions(), custom);
        const TRedirOptions direct{true, KDirect, QStringLiteral("http://h/direct")};
        QCOMPARE(back->GetItem(2)->OrgRedirectOptions(), direct);
        // Two ready tasks and the paused one; only the finished task is left out.
        QCOMPARE(loaded.UnfinishedTasksCount(), 3);
        QVERIFY(!loaded.IsDownloading());

        // Saving what was loaded gives the same file.
        const QString again = m_env->Root() + QStringLiteral("/again.sav");
        QVERIFY(back->SaveToFile(again));
        TMultiDownloader twice;
        QVERIFY(twice.DownloadList()->LoadFromFile(again));
        // A second trip through the file shows up quoting that is harmless once but grows with
        // each save, such as quotes doubled again.
        QCOMPARE(twice.DownloadList()->GetItem(0)->Comment().Lines(), awkward);
    }

    // A list file kept elsewhere and linked in stays a link; the file it
    // stands for is replaced in its own folder, where its writers' lock lives.
    void linkedListFileStaysALink()
    {
        const QString real = m_env->Root() + QStringLiteral("/kept/list.sav");
        const QString link = m_env->Root() + QStringLiteral("/linked/downloadlist.sav");
        HermeticEnv::WriteFile(real, "[Global]\nItemCount=0\n");
        // The link's folder must exist before the link can be made in it. The relative target is
        // resolved from that folder, so ../kept leads to the list's real place.
        QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
        QVERIFY(QFile::link(QStringLiteral("../kept/list.sav"), link));
        TMultiDownloader md;
        QVERIFY(md.Append(QStringLiteral("http://h/t?v=1"), m_env->Root() + QStringLiteral("/dl/1.mtd"), true,
                          KYouTube, {}));
        QVERIFY(md.DownloadList()->SaveToFile(link));
        // Renaming a new file over the link's own path would turn the link into an ordinary file
        // and leave the real list out of date.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(HermeticEnv::ReadFile(real).contains("URL=http://h/t?v=1"));
        QVERIFY(QFileInfo::exists(real + QStringLiteral(".lock")));
        // The listing includes hidden and system entries, so a lock or temporary file left beside
        // the link would show up here.
        QCOMPARE(QDir(QFileInfo(link).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"downloadlist.sav"});
        TMultiDownloader loaded;
        QVERIFY(loaded.DownloadList()->LoadFromFile(link));
        QCOMPARE(loaded.DownloadList()->ItemCount(), 1);
    }

    // The list is written straight from its tasks over what the file holds:
    // sections in their places (out of order, differing in case, not tasks),
    // task sections beyond the count dropped, the first of duplicate keys replaced, keys kept in
    // their spelling, held lines as they stand (bytes that are not UTF-8
    // too), new keys and sections after, line breaks blanked and broken
    // surrogates given their usual stand-in.
    void listWrittenOverHeldFile_data()
    {
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<QByteArray>("expected");
        // The section expected for task i, with each %1 replaced by the number. The question mark
        // stands for the lone surrogate in the caption; the blank line at the end closes the
        // section.
        const auto fresh = [](int i) {
            return QByteArray("URL=http://h/t?v=%1\nState=%1\nCaption=\xc3\xbc?\nMore=\n\n")
                .replace("%1", QByteArray::number(i));
        };
        // Task 1 has the caption "two\nlines\r". Each line break becomes one blank, which leaves a
        // blank at the end; a raw break would start a new line in the file.
        const QByteArray second = "URL=http://h/t?v=1\nState=1\nCaption=two lines \nMore=\n\n";
        QTest::newRow("no file") << QByteArray()
                                 << "[Global]\nItemCount=4\n\n[0]\n" + fresh(0) + "[1]\n" + second + "[2]\n" +
                                        fresh(2) + "[3]\n" + fresh(3);
        // The count changes from 5 to 4 and [4] goes, as valid task sections are 0 to 3. The
        // sections [2] and [3], which the file lacks, are added after the held ones.
        QTest::newRow("own earlier list")
            << QByteArray("[Global]\nItemCount=5\n\n[0]\nURL=u0\nState=1\n\n[1]\nURL=u1\n\n[4]\nURL=u4\n\n")
            << "[Global]\nItemCount=4\n\n[0]\n" + fresh(0) + "[1]\n" + second + "[2]\n" + fresh(2) + "[3]\n" +
                   fresh(3);
        // Text before the first section, the unclosed "[0" and the line without a key vanish. In
        // [3] the first key, "url", takes the new address without its surrounding blanks, while
        // "URL=second" stays. [01] is not a task number and is kept; [7] is beyond the count and
        // goes. The second [1] is merged into the first, so its More key follows Odd and gets the
        // new empty value. Tasks 0 and 2 had no section and come last.
        QTest::newRow("odd order and spelling")
            << QByteArray("junk before\n[3]\n\xc2\xa0url =old 3\nExtra=kept\nURL=second\n[Other]\na=1\xff\n"
                          "[GLOBAL]\nitemcount=9\nNote=x\n[01]\nURL=not a task\n[1]\nState=7\r\n"
                          "Odd=a\rb\n[0\n = no key\n[7]\nURL=beyond the count\n[1]\nMore=merged\n")
            << "[3]\nurl=http://h/t?v=3\nExtra=kept\nURL=second\nState=3\nCaption=\xc3\xbc?\nMore=\n\n"
               "[Other]\na=1\xff\n\n[GLOBAL]\nitemcount=4\nNote=x\n\n[01]\nURL=not a task\n\n"
               "[1]\nState=1\nOdd=a\rb\nMore=\nURL=http://h/t?v=1\nCaption=two lines \n\n"
               "[0]\n" +
                   fresh(0) + "[2]\n" + fresh(2);
        const QString utf16 = QString::fromUtf8("[Global]\r\nItemCount=9\r\nNote=\xc3\xa9\r\n");
        // The mark FF FE announces little-endian text, and the units are copied in the machine's
        // own order, two bytes each. The saved result is UTF-8 without a mark and with plain line
        // feeds, and the held note survives the change of encoding.
        QTest::newRow("saved as UTF-16")
            << "\xff\xfe" + QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2)
            << "[Global]\nItemCount=4\nNote=\xc3\xa9\n\n[0]\n" + fresh(0) + "[1]\n" + second + "[2]\n" +
                   fresh(2) + "[3]\n" + fresh(3);
    }
    void listWrittenOverHeldFile()
    {
        QFETCH(QByteArray, held);
        QFETCH(QByteArray, expected);
        const QString file = m_env->Root() + QStringLiteral("/held.sav");
        QFile::remove(file);
        // A null array means that there is no file at all, which differs from an empty one. The
        // removal above is needed because the row before has left its file under the same name.
        if (!held.isNull())
            HermeticEnv::WriteFile(file, held);
        TDownloadListFile document;
        QVERIFY(document.Load(file));
        const QString count = QStringLiteral("4");
        // Kept outside the callback so that the texts still exist after it returns and the lines
        // are written. Each call replaces them, so they last only until the next task is asked
        // for.
        std::vector<QString> values;
        QVERIFY(
            document.SaveList(file, {{u"ItemCount", count}}, 4, [&](int i, TDownloadListFile::TLines& lines) {
                values = {QStringLiteral("http://h/t?v=%1").arg(i), QString::number(i),
                          i == 1 ? QStringLiteral("two\nlines\r") : QStringLiteral("ü") + QChar(0xD800)};
                // Keys that a section lacks are added in this order. More has an empty value and
                // must still be written as "More=".
                lines = {{u"URL", values[0]}, {u"State", values[1]}, {u"Caption", values[2]}, {u"More", u""}};
            }));
        QCOMPARE(HermeticEnv::ReadFile(file), expected);
    }

    // Text that is not valid UTF-16 (half a surrogate pair, from a damaged
    // page or file name) is written with the same stand-in as always, and
    // the rest of the file is untouched by it.
    void brokenSurrogateSavedAsBefore()
    {
        TMultiDownloader md;
        QVERIFY(md.Append(QStringLiteral("http://h/t?v=s"), m_env->Root() + QStringLiteral("/dl/s.mtd"), true,
                          KYouTube, {}));
        QVERIFY(md.Append(QStringLiteral("http://h/t?v=t"), m_env->Root() + QStringLiteral("/dl/t.mtd"), true,
                          KYouTube, {}));
        // A high surrogate at the end of the text, and in the next caption a low one at the start.
        // Each becomes a single question mark, and the valid letters beside it stay.
        md.DownloadList()->GetItem(0)->SetCaption(QStringLiteral("a") + QChar(0xD800));
        md.DownloadList()->GetItem(1)->SetCaption(QChar(0xDC00) + QString::fromUtf8("b ü"));
        const QString file = m_env->Root() + QStringLiteral("/surrogate.sav");
        // The last check expects [Global] and task 0 at the very start, so no earlier content may
        // be held over.
        QFile::remove(file);
        QVERIFY(md.DownloadList()->SaveToFile(file));
        const QByteArray bytes = HermeticEnv::ReadFile(file);
        QVERIFY(bytes.contains("\nCaption=a?\n"));
        QVERIFY(bytes.contains("\nCaption=?b \xc3\xbc\n"));
        QVERIFY(bytes.startsWith("[Global]\nItemCount=2\n\n[0]\nURL=http://h/t?v=s\n"));
    }

    // Damaged files load as far as they make sense and never crash.
    void damagedFiles_data()
    {
        // Each row gives the raw file and the addresses that should load, in list order. Apart
        // from the garbage row, each damages one thing, so a failure points to one rule.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("keys");
        const QByteArray task0 = "[0]\nURL=http://h/0\nFileName=/d/0.mtd\n";
        const QByteArray task1 = "[1]\nURL=http://h/1\nFileName=/d/1.mtd\n";
        // Without the section there is no count, and so no task is loaded although both task
        // sections are whole.
        QTest::newRow("no Global section") << (task0 + task1) << QStringList{};
        // The count is only an upper limit: it is the largest signed 32-bit number here, yet the
        // two sections present give two tasks.
        QTest::newRow("count beyond the sections") << ("[Global]\nItemCount=2147483647\n" + task0 + task1)
                                                   << QStringList{"http://h/0", "http://h/1"};
        QTest::newRow("negative count") << ("[Global]\nItemCount=-4\n" + task0) << QStringList{};
        QTest::newRow("count that is no number") << ("[Global]\nItemCount=lots\n" + task0) << QStringList{};
        // The gap is skipped, not taken as the end, so section [2] becomes the task at list index
        // 1.
        QTest::newRow("missing section in the middle")
            << ("[Global]\nItemCount=3\n" + task0 + "[2]\nURL=http://h/2\nFileName=/d/2.mtd\n")
            << QStringList{"http://h/0", "http://h/2"};
        QTest::newRow("section without address dropped")
            << ("[Global]\nItemCount=2\n[0]\nFileName=/d/0.mtd\n" + task1) << QStringList{"http://h/1"};
        // The path climbs one level more than it has folders. Only this task is dropped, and the
        // next one still loads.
        QTest::newRow("file name climbing out dropped")
            << ("[Global]\nItemCount=2\n[0]\nURL=http://h/0\nFileName=/d/../../etc/x\n" + task1)
            << QStringList{"http://h/1"};
        QTest::newRow("relative file name dropped")
            << ("[Global]\nItemCount=2\n[0]\nURL=http://h/0\nFileName=x.mtd\n" + task1)
            << QStringList{"http://h/1"};
        // The refusal is the same as in Append: two tasks must not write to one file, and the one
        // earlier in the list keeps the name.
        QTest::newRow("duplicate file names: the first stays")
            << ("[Global]\nItemCount=2\n" + task0 + "[1]\nURL=http://h/1\nFileName=/d/0.mtd\n")
            << QStringList{"http://h/0"};
        QTest::newRow("names differing in case are two tasks")
            << ("[Global]\nItemCount=2\n" + task0 + "[1]\nURL=http://h/1\nFileName=/D/0.MTD\n")
            << QStringList{"http://h/0", "http://h/1"};
        QByteArray garbage("\xEF\xBB\xBF");
        // Zero bytes are appended one by one, because a string literal passed as a char pointer
        // would end at the first of them.
        garbage.append('\0');
        // The unclosed "[0" must not hide the real [0] after it. State 99 and theme 77 are outside
        // their enums and have to be replaced on loading; damagedFiles checks both for each task.
        garbage.append("\x01garbage\n[Global]\nItemCount=1\n[0\n[0]\nURL=http://h/0\nFileName=/d/0.mtd\n"
                       "State=99\nRedirectTheme=77\nINeedRedirect=yes\nComment=\"unterminated, ");
        garbage.append('\0');
        garbage.append(" x\n");
        QTest::newRow("garbage and odd values") << garbage << QStringList{"http://h/0"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }
    void damagedFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, keys);
        HermeticEnv::WriteFile(ListFile(), content);
        TMultiDownloader md;
        // Damage is not reported as failure: each row loads with true, and only the tasks that
        // come out differ.
        QVERIFY(md.DownloadList()->LoadFromFile(ListFile()));
        QStringList got;
        for (int i = 0; i < md.DownloadList()->ItemCount(); ++i) {
            got << md.DownloadList()->GetKey(i);
            QCOMPARE(md.DownloadList()->GetItem(i)->DownloadState(), KReady);
            const ERedirectTheme theme = md.DownloadList()->GetItem(i)->RedirectOptions().RedirectTheme;
            // Works as a range check only as long as KDirect is the lowest theme and KCustom the
            // highest.
            QVERIFY(theme >= KDirect && theme <= KCustom);
        }
        QCOMPARE(got, keys);
        QCOMPARE(HermeticEnv::ReadFile(ListFile()), content); // loading rewrites nothing
    }

    void missingFileLoadsEmpty()
    {
        TMultiDownloader md;
        // A list that was never saved is a normal start, so a missing file counts as loaded, with
        // no tasks.
        QVERIFY(md.DownloadList()->LoadFromFile(m_env->Root() + QStringLiteral("/none.sav")));
        QCOMPARE(md.DownloadList()->ItemCount(), 0);
    }
};

// Runs with a core application and no GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestDownloadList)
#include "tst_DownloadList.moc"
