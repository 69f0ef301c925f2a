// The "Download MP3" dialog as a real window: each row of the table opens
// the dialog for a song, acts on it as a user would and checks what the
// dialog shows, what it hands over and what it remembers.
#include "CaptionFit.h"
#include "ChapterLookup.h"
#include "ChapteredMedia.h"
#include "DownloadSession.h"
#include "FrontEndFixture.h"
#include "GuiHost.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "OptionsDialog.h"
#include "PrepareDownloadDialog.h"
#include "RecentComboBox.h"
#include "SiteSim.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

namespace {

// Lets a table of small lambdas drive the real dialog through its named controls. For each row,
// init builds a fresh environment and settings, rules opens a dialog and wraps it in a TProbe, and
// the row's lambda types, clicks and compares; cleanup then tears the settings and the environment
// down. The remaining tests build their own dialogs to cover what needs more than one dialog,
// other languages or skins. Settings and the application's style sheet are global state, so the
// order of setup and teardown matters.
struct TProbe
{
    // The probe only borrows the dialog and the host, so it must not outlive them. Root is the
    // environment's folder, under which the cases build their paths.
    TfrmPrepareDownload& Dialog;
    TGuiHost& Host;
    QString Root;

    // Looks a control up by its exact object name and type. A miss ends the whole test program
    // with the name in the message, so callers can use the result without a null check.
    template <typename T> T* Find(const char* name) const
    {
        T* child = Dialog.findChild<T*>(QString::fromLatin1(name));
        if (child == nullptr)
            qFatal("no control %s", name);
        return child;
    }
    QLineEdit* FileName() const { return Find<QLineEdit>("edtFileName"); }
    QLineEdit* Title() const { return Find<QLineEdit>("edtTitle"); }
    QComboBox* Folder() const { return Find<QComboBox>("cbSaveto"); }
    TRecentComboBox* Artist() const { return Find<TRecentComboBox>("cbArtist"); }
    // Sends real key presses, which insert at the cursor and count as user edits, unlike setText.
    // Typing "Band" and later "s" into the same field therefore gives "Bands".
    void Type(QWidget* w, const QString& text) const
    {
        w->setFocus();
        QTest::keyClicks(w, text);
    }
    // Selects the old path first so that the typed one replaces it instead of being added to it.
    void SetFolderText(const QString& text) const
    {
        Folder()->lineEdit()->selectAll();
        Type(Folder()->lineEdit(), text);
    }
    void Click(const char* name) const { QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton); }
    QStringList Items(QComboBox* box) const
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items.append(box->itemText(i));
        return items;
    }
    // Picks folder in the folder dialog that "..." opens.
    void Browse(const QString& folder) const
    {
        // The answer has to be queued before the click, because the folder dialog runs its own
        // event loop inside it. The zero timer fires in that loop, picks the folder and closes the
        // dialog, after which the click returns and callers can check the result directly.
        QTimer::singleShot(0, &Dialog, [folder] {
            QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr);
            auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            picker->setDirectory(folder);
            picker->selectFile(folder);
            // QFileDialog declares accept as protected; through the QDialog base it is public, and
            // the virtual call still reaches the override.
            static_cast<QDialog*>(picker)->accept();
        });
        Click("btnBrowse");
    }
};

using TCase = std::function<void(TProbe&)>;

// With TW_SHOT_DIR set, a picture of the whole screen goes there.
void ShootScreen(const QString& name)
{
    const QString dir = qEnvironmentVariable("TW_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(500); // the window manager's frame
    QProcess::execute(QStringLiteral("bash"),
                      {QStringLiteral("-c"), QStringLiteral("xwd -root -silent | convert xwd:- \"$0\""),
                       dir + QLatin1Char('/') + name});
}

// Exactly 45 characters, so it passes the 30-character limit of the title field; its first 30 are
// "A Very Long Love Song Title Th".
QString Long45()
{
    return QStringLiteral("A Very Long Love Song Title That Goes On Well");
}

} // namespace

// Lets the test table store a TCase as column data. The macro specialises a Qt template, so it has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TCase)

class TestPrepareDownloadDialog : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test and every data row, so histories and settings left by one row cannot
    // reach the next. The program folder gets its const.dat before InitSettings is pointed at it.
    void init()
    {
        m_env = std::make_unique<HermeticEnv>();
        HermeticEnv::WriteFile(m_env->ProgramDir() + QStringLiteral("/const.dat"),
                               "[setting]\nApp.ConfigPath=Tw\nApp.Name=Tunewell\n");
        InitSettings(QString(), m_env->ProgramDir());
        QVERIFY(QDir().mkpath(m_env->Root() + QStringLiteral("/music")));
        // The dialog starts from this existing folder, which is why cases that leave the folder
        // alone expect paths under "/music/".
        GetSettings()->SetSettingstring("MusicSaveTo", m_env->Root() + QStringLiteral("/music"));
        GetSettings()->SetSettingInteger("MusicBitrate", 1);
    }
    void cleanup()
    {
        // The style sheet belongs to the application and would outlive a captionsFit run that
        // returned early on a failed check. The settings are freed before the environment they
        // were set up in goes away.
        qApp->setStyleSheet(QString());
        FreeSettings();
        m_env.reset();
    }

    void rules_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<TCase>("check");

        QTest::newRow("45-character title") << Long45() << TCase([](TProbe& p) {
            // The file name keeps all 45 characters; only the title tag is cut. The tag fields are
            // visible here without a click on btnShowTagEdit, whereas a short title opens with
            // them hidden.
            QCOMPARE(p.FileName()->text(), Long45() + ".mp3");
            QCOMPARE(p.Title()->text(), Long45().left(30));
            QVERIFY(p.Title()->isVisible());
            QCOMPARE(p.Dialog.Model().Title(), Long45().left(30));
            // Half a second after opening, the balloon under the title field.
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), "No more than 30 characters.");
            QCOMPARE(p.Dialog.GetSaveToFullPath(".mp3"), p.Root + "/music/" + Long45() + ".mp3");
        });
        QTest::newRow("short title: no balloon") << "Song" << TCase([](TProbe& p) {
            // 800 ms is well past the half second after which the balloon would show. The text is
            // compared as well, so an unrelated tooltip does not fail the row.
            QTest::qWait(800);
            QVERIFY(!QToolTip::isVisible() || QToolTip::text() != "No more than 30 characters.");
            QCOMPARE(p.FileName()->text(), "Song.mp3");
        });
        QTest::newRow("empty title") << "" << TCase([](TProbe& p) {
            QCOMPARE(p.FileName()->text(), "undefined.mp3");
            QCOMPARE(p.Title()->text(), "undefined");
        });
        // The file name follows the artist as "artist-title" until the user edits it. The
        // Backspace removes the "3" and counts as such an edit, so the later "s" changes the
        // artist to "Bands" but leaves "Band-Song.mp" standing.
        QTest::newRow("artist typed, then file name typed") << "Song" << TCase([](TProbe& p) {
            p.Click("btnShowTagEdit");
            p.Type(p.Artist()->lineEdit(), "Band");
            QCOMPARE(p.FileName()->text(), "Band-Song.mp3");
            p.FileName()->setFocus();
            QTest::keyClick(p.FileName(), Qt::Key_Backspace);
            QCOMPARE(p.FileName()->text(), "Band-Song.mp");
            p.Type(p.Artist()->lineEdit(), "s");
            QCOMPARE(p.FileName()->text(), "Band-Song.mp");
            QCOMPARE(p.Dialog.Model().Artist(), "Bands");
        });
        QTest::newRow("album leaves the name alone") << "Song" << TCase([](TProbe& p) {
            p.Click("btnShowTagEdit");
            p.Type(p.Find<QComboBox>("cbAlbum")->lineEdit(), "Live");
            QCOMPARE(p.FileName()->text(), "Song.mp3");
            QCOMPARE(p.Dialog.Model().Album(), "Live");
        });
        QTest::newRow("Song.MP3 keeps its extension") << "Song" << TCase([](TProbe& p) {
            p.FileName()->clear();
            p.Type(p.FileName(), "Song.MP3");
            // The extension is matched without regard to case; otherwise the result would be
            // "Song.MP3.mp3".
            QCOMPARE(p.Dialog.GetSaveToFullPath(".mp3"), p.Root + "/music/Song.MP3");
        });
        QTest::newRow("a/b:c cleaned") << "Song" << TCase([](TProbe& p) {
            p.FileName()->clear();
            p.Type(p.FileName(), "a/b:c");
            // The slash and the colon are dropped, not replaced, and the missing extension is
            // added.
            QCOMPARE(p.Dialog.GetSaveToFullPath(".mp3"), p.Root + "/music/abc.mp3");
        });
        QTest::newRow("OK with an empty file name stays") << "Song" << TCase([](TProbe& p) {
            p.FileName()->clear();
            p.Click("btnDownload");
            QVERIFY(p.Dialog.isVisible());
            // The dialog's own focus: another test's window on the shared
            // display may hold the application's.
            QCOMPARE(p.Dialog.focusWidget(), p.FileName());
        });
        QTest::newRow("relative folder refused") << "Song" << TCase([](TProbe& p) {
            p.SetFolderText("music/here");
            p.Click("btnDownload");
            QVERIFY(p.Dialog.isVisible());
            // Comparing the whole list also proves that the user was told exactly once.
            QCOMPARE(p.Host.Asked, QStringList{"Directory cannot be created."});
            // An editable combo box shares focus with its line edit, so either one may report it.
            QVERIFY(p.Dialog.focusWidget() == p.Folder() || p.Dialog.focusWidget() == p.Folder()->lineEdit());
        });
        QTest::newRow("missing absolute folder created") << "Song" << TCase([](TProbe& p) {
            // Neither "new" nor "deep" exists yet, so OK has to create both levels before it
            // accepts.
            p.SetFolderText(p.Root + "/new/deep");
            p.Click("btnDownload");
            QCOMPARE(p.Dialog.result(), int(QDialog::Accepted));
            QVERIFY(QFileInfo(p.Root + "/new/deep").isDir());
            QCOMPARE(p.Dialog.GetSaveToFullPath(".mp3"), p.Root + "/new/deep/Song.mp3");
        });
        QTest::newRow("eleventh folder drops the oldest") << "Song" << TCase([](TProbe& p) {
            // Each pick goes to the top of a list limited to ten. After f1 to f11, f11 is at index
            // 0, f2 at index 9 and f1 is gone.
            for (int i = 1; i <= 11; ++i) {
                const QString folder = p.Root + QStringLiteral("/f%1").arg(i);
                QVERIFY(QDir().mkpath(folder));
                p.Browse(folder);
                QCOMPARE(p.Folder()->currentText(), folder);
            }
            QCOMPARE(p.Folder()->count(), 10);
            QCOMPARE(p.Folder()->itemText(0), p.Root + "/f11");
            QCOMPARE(p.Folder()->itemText(9), p.Root + "/f2");
            // Browsing to the folder already shown changes nothing.
            p.Browse(p.Root + "/f11");
            QCOMPARE(p.Folder()->count(), 10);
            QCOMPARE(p.Dialog.Model().SaveTo(), p.Root + "/f11");
        });
        // Rejecting the dialog discards the download but not the choices: folder, rate, artist
        // history and the open state of the tag fields are all written. The history is stored as a
        // count plus numbered keys, here ArtistCount 1 and Artist0.
        QTest::newRow("Cancel saves") << "Song" << TCase([](TProbe& p) {
            p.SetFolderText(p.Root + "/elsewhere");
            p.Find<QComboBox>("cbbRate")->setCurrentIndex(3);
            p.Click("btnShowTagEdit");
            p.Type(p.Artist()->lineEdit(), "Band");
            p.Click("btnCancel");
            QCOMPARE(p.Dialog.result(), int(QDialog::Rejected));
            TKTSettings* s = GetSettings();
            QCOMPARE(s->GetSettingString("MusicSaveTo"), p.Root + "/elsewhere");
            QCOMPARE(s->GetSettingInteger("MusicBitrate"), 3);
            QCOMPARE(s->GetSettingInteger("ArtistCount"), 1);
            QCOMPARE(s->GetSettingString("Artist0"), "Band");
            QVERIFY(s->GetSettingBool("ShowMp3TagEdit"));
        });
        QTest::newRow("tag fields shown and hidden twice") << "Song" << TCase([](TProbe& p) {
            // Height with the tag fields hidden, the baseline for both rounds. The second round
            // catches a dialog that grows or shrinks a little with each toggle.
            const int height = p.Dialog.height();
            QVERIFY(!p.Title()->isVisible());
            for (int round = 0; round < 2; ++round) {
                p.Click("btnShowTagEdit");
                QVERIFY(p.Title()->isVisible());
                QVERIFY(!p.Find<QPushButton>("btnShowTagEdit")->isVisible());
                // The three fields' rows, not an empty band.
                QVERIFY(p.Dialog.height() >= height + 3 * p.Title()->height());
                QVERIFY(p.Find<QPushButton>("btnDownload")->geometry().top() >
                        p.Find<QComboBox>("cbAlbum")->geometry().bottom());
                p.Click("btnHideTagEdit");
                QVERIFY(!p.Title()->isVisible());
                QCOMPARE(p.Dialog.height(), height);
                QVERIFY(p.Find<QPushButton>("btnDownload")->geometry().bottom() < height);
            }
        });
        QTest::newRow("- Clear - empties the artists") << "Song" << TCase([](TProbe& p) {
            TRecentComboBox* box = p.Artist();
            p.Click("btnShowTagEdit");
            box->addItems({"Band", "Choir"});
            // Opening the list adds the "- Clear -" entry; opening it twice shows that the entry
            // is not added a second time.
            for (int i = 0; i < 2; ++i) {
                box->showPopup();
                box->hidePopup();
            }
            QCOMPARE(p.Items(box), (QStringList{"Band", "Choir", "- Clear -"}));
            box->setFocus();
            box->showPopup();
            // End moves to the last entry, which is "- Clear -", and Return picks it. That removes
            // the artists and the entry itself, and with no artist left the file name is the plain
            // title again.
            QTest::keyClick(box->view(), Qt::Key_End);
            QTest::keyClick(box->view(), Qt::Key_Return);
            QCOMPARE(box->count(), 0);
            QCOMPARE(box->currentText(), "");
            QCOMPARE(p.FileName()->text(), "Song.mp3");
            // An empty list opens empty.
            box->showPopup();
            box->hidePopup();
            QCOMPARE(box->count(), 0);
        });
    }
    void rules()
    {
        QFETCH(QString, title);
        QFETCH(TCase, check);
        TGuiHost host;
        host.Window.show();
        // Declared after the host, so it is destroyed first. The other way round, the window would
        // delete a child that lives on the stack.
        TfrmPrepareDownload dialog(&host.Window);
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = QStringLiteral("abcdefghijk");
        // The title is handed over percent-encoded, "A Very" as "A%20Very", while the cases
        // compare plain text, so SetInfo has to decode it.
        info.Title = QString::fromLatin1(QUrl::toPercentEncoding(title));
        dialog.SetInfo(info);
        // open returns at once, unlike exec, so the case can work on the dialog while it is
        // showing.
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        TProbe probe{dialog, host, m_env->Root()};
        check(probe);
        // A failed check inside the lambda leaves only the lambda, so the failure has to be asked
        // for here.
        if (QTest::currentTestFailed())
            return;
        // Cases that press OK or Cancel may already have closed the dialog.
        if (dialog.isVisible())
            dialog.reject();
    }

    // The song's artist and album, as its source named them, stand in the
    // fields and the file name; edited, the name follows and the request
    // carries what was typed, with the year the source gave.
    void songFieldsFilledIn()
    {
        TGuiHost host;
        host.Window.show();
        TfrmPrepareDownload dialog(&host.Window);
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = QStringLiteral("abcdefghijk");
        info.Title = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Get Lucky")));
        info.Artist = QStringLiteral("Daft Punk");
        info.Album = QStringLiteral("Random Access Memories");
        info.Year = QStringLiteral("2013");
        dialog.SetInfo(info);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        TProbe p{dialog, host, m_env->Root()};
        p.Click("btnShowTagEdit");
        QCOMPARE(p.Title()->text(), "Get Lucky");
        QCOMPARE(p.Artist()->currentText(), "Daft Punk");
        QCOMPARE(p.Find<QComboBox>("cbAlbum")->currentText(), "Random Access Memories");
        QCOMPARE(p.FileName()->text(), "Daft Punk-Get Lucky.mp3");

        p.Artist()->lineEdit()->selectAll();
        p.Type(p.Artist()->lineEdit(), "Daft Punk feat. Pharrell Williams");
        QCOMPARE(p.FileName()->text(), "Daft Punk feat. Pharrell Williams-Get Lucky.mp3");
        const TSongRequest request = dialog.Request();
        QCOMPARE(request.Artist, "Daft Punk feat. Pharrell Williams");
        QCOMPARE(request.Album, "Random Access Memories");
        QCOMPARE(request.Year, "2013");
        dialog.reject();
    }

    // A video whose answer lists chapters (the stand-in extractor's, from a
    // real site): the offer "Save as 3 tracks" with the list; taken, the
    // tags show with the video's title as album, and the request carries
    // the chapters. A song of the site's own has no offer.
    void saveAsTracksOffered()
    {
        TSiteSim site;
        QVERIFY2(site.Start(), qPrintable(site.ErrorString()));
        TSiteSim::TSong song;
        for (const TSiteSim::TSong& candidate : TSiteSim::Catalogue())
            if (!candidate.Large && candidate.Seconds >= 120) {
                song = candidate;
                break;
            }
        QVERIFY(!song.Id.isEmpty());
        GetSettings()->SetSettingstring("Extractor.Command",
                                        qEnvironmentVariable("TW_SOURCE_DIR") +
                                            QStringLiteral("/tests/support/standin-extractor.py"));
        qputenv("TW_STANDIN_SITE", site.Url().toUtf8());
        qputenv("TW_STANDIN_CHAPTERS",
                QByteArray("{\"") + song.Id.toLatin1() +
                    "\": [[0, \"Sunrise\"], [37.5, \"Open Road\"], [90, \"Homecoming\"]]}");
        const auto unset = qScopeGuard([] {
            qunsetenv("TW_STANDIN_SITE");
            qunsetenv("TW_STANDIN_CHAPTERS");
        });

        TGuiHost host;
        host.Window.show();
        TfrmPrepareDownload dialog(&host.Window);
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = QStringLiteral("https://www.youtube.com/watch?v=") + song.Id;
        info.Title = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Road Trip (Full Album)")));
        info.Album = QStringLiteral("Greatest Hits");
        dialog.SetInfo(info);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        TProbe p{dialog, host, m_env->Root()};
        auto* offer = p.Find<QCheckBox>("cbSplitChapters");
        auto* list = p.Find<QTreeWidget>("lvChapters");
        QTRY_VERIFY_WITH_TIMEOUT(offer->isVisible(), 30000);
        QCOMPARE(offer->text(), QStringLiteral("Save as 3 &tracks"));
        QVERIFY(!offer->isChecked());
        QVERIFY(list->isVisible());
        QCOMPARE(list->topLevelItemCount(), 3);
        const QStringList starts{QStringLiteral("0:00"), QStringLiteral("0:37"), QStringLiteral("1:30")};
        const QStringList titles{QStringLiteral("Sunrise"), QStringLiteral("Open Road"),
                                 QStringLiteral("Homecoming")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(list->topLevelItem(i)->text(0), QString::number(i + 1));
            QCOMPARE(list->topLevelItem(i)->text(1), starts[i]);
            QCOMPARE(list->topLevelItem(i)->text(2), titles[i]);
        }
        // Not taken: one song as before.
        QVERIFY(!dialog.Request().SplitChapters);

        QTest::mouseClick(offer, Qt::LeftButton, {}, QPoint(8, offer->height() / 2));
        QVERIFY(offer->isChecked());
        auto* album = p.Find<QComboBox>("cbAlbum");
        QVERIFY(album->isVisible());
        QCOMPARE(album->currentText(), QStringLiteral("Road Trip (Full Album)"));
        // Unticked, the song's own album is back; ticked again, the video's title.
        QTest::mouseClick(offer, Qt::LeftButton, {}, QPoint(8, offer->height() / 2));
        QCOMPARE(album->currentText(), QStringLiteral("Greatest Hits"));
        QVERIFY(!dialog.Request().SplitChapters);
        QTest::mouseClick(offer, Qt::LeftButton, {}, QPoint(8, offer->height() / 2));
        QCOMPARE(album->currentText(), QStringLiteral("Road Trip (Full Album)"));
        album->lineEdit()->selectAll();
        p.Type(album->lineEdit(), "Road Trip");
        const TSongRequest request = dialog.Request();
        QVERIFY(request.SplitChapters);
        QCOMPARE(request.Chapters.size(), 3);
        QCOMPARE(request.Chapters[1].Title, QStringLiteral("Open Road"));
        QCOMPARE(request.Album, QStringLiteral("Road Trip"));
        dialog.reject();

        // A song of the site's own (an identifier) lists no chapters.
        TfrmPrepareDownload plain(&host.Window);
        TUrlInfo own;
        own.Action = UA_DOWNLOAD;
        own.Id = song.Id;
        own.Title = QStringLiteral("Song");
        plain.SetInfo(own);
        plain.open();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        TProbe q{plain, host, m_env->Root()};
        QVERIFY(!q.Find<QCheckBox>("cbSplitChapters")->isVisible());
        QVERIFY(!plain.Request().SplitChapters);
        plain.reject();
    }

    // An address of a media file itself: the real extractor's answer for it
    // lists no chapters, but the file carries its own (made by the ffmpeg
    // tool, served by the real site). The dialog looks into the file and
    // offers its tracks; a body that is no media offers nothing.
    void saveAsTracksFromTheMediaItself_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("titles");
        const QStringList four{QStringLiteral("Sunrise Over the Bay"), QStringLiteral("Open Road"),
                               QStringLiteral("Night Drive"), QStringLiteral("Homecoming")};
        QTest::newRow("MP4, index after the media") << "album.m4a"
                                                    << "/release/download/album.m4a" << four;
        QTest::newRow("WebM") << "album.webm"
                              << "/release/download/album.webm" << four;
        QTest::newRow("garbage") << ""
                                 << "/bytes?n=3000000" << QStringList();
    }
    void saveAsTracksFromTheMediaItself()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QStringList, titles);
        const QString extractor = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
        QVERIFY2(!extractor.isEmpty(), "yt-dlp is not installed (scripts/setup installs it)");
        GetSettings()->SetSettingstring("Extractor.Command", extractor);
        const QString served = m_env->Root() + QStringLiteral("/served");
        QVERIFY(QDir().mkpath(served));
        const QList<QPair<double, QString>> chapters{{0, QStringLiteral("Sunrise Over the Bay")},
                                                     {41.5, QStringLiteral("Open Road")},
                                                     {97, QStringLiteral("Night Drive")},
                                                     {150.25, QStringLiteral("Homecoming")}};
        QString why;
        if (!name.isEmpty())
            QVERIFY2(
                MediaFixtures::MakeChaptered(served + QLatin1Char('/') + name, 200, chapters, false, &why),
                qPrintable(why));
        TSiteSim site;
        QVERIFY2(site.Start({QStringLiteral("--release-dir"), served}), qPrintable(site.ErrorString()));

        TGuiHost host;
        host.Window.show();
        TfrmPrepareDownload dialog(&host.Window);
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = site.Url(address);
        info.Title = QStringLiteral("Road%20Trip%20(Full%20Album)");
        dialog.SetInfo(info);
        auto* lookup = dialog.findChild<TChapterLookup*>();
        QVERIFY(lookup != nullptr);
        QSignalSpy looked(lookup, &TChapterLookup::Finished);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        TProbe p{dialog, host, m_env->Root()};
        auto* offer = p.Find<QCheckBox>("cbSplitChapters");
        auto* list = p.Find<QTreeWidget>("lvChapters");
        QVERIFY(looked.wait(60000));
        QCoreApplication::processEvents();
        if (titles.isEmpty()) {
            QVERIFY(!offer->isVisible());
            QVERIFY(!list->isVisible());
            QVERIFY(!dialog.Request().SplitChapters);
            QVERIFY(dialog.Request().Chapters.isEmpty());
            dialog.reject();
            return;
        }
        QVERIFY(offer->isVisible());
        QCOMPARE(offer->text(), QStringLiteral("Save as %1 &tracks").arg(titles.size()));
        QCOMPARE(list->topLevelItemCount(), titles.size());
        const QStringList starts{QStringLiteral("0:00"), QStringLiteral("0:41"), QStringLiteral("1:37"),
                                 QStringLiteral("2:30")};
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(list->topLevelItem(i)->text(1), starts[i]);
            QCOMPARE(list->topLevelItem(i)->text(2), titles[i]);
        }
        QTest::mouseClick(offer, Qt::LeftButton, {}, QPoint(8, offer->height() / 2));
        QVERIFY(offer->isChecked());
        ShootScreen(QStringLiteral("download-dialog-media-chapters-%1.png").arg(name));
        // Taken, the request carries the file's chapters to be cut at.
        const TSongRequest request = dialog.Request();
        QVERIFY(request.SplitChapters);
        QCOMPARE(request.Chapters.size(), titles.size());
        QCOMPARE(request.Chapters[2].Start, 97.0);
        QCOMPARE(request.Chapters[3].Title, titles[3]);
        QCOMPARE(request.Album, QStringLiteral("Road Trip (Full Album)"));
        dialog.reject();
    }

    // The remembered folders, artists and albums come back in the next dialog.
    void historiesComeBack()
    {
        TGuiHost host;
        {
            // The inner scope destroys the first dialog before the second is built, so the values
            // can only come back through the settings.
            TfrmPrepareDownload dialog(&host.Window);
            dialog.SetInfo(TUrlInfo{});
            dialog.open();
            TProbe p{dialog, host, m_env->Root()};
            QVERIFY(QDir().mkpath(m_env->Root() + "/picked"));
            p.Browse(m_env->Root() + "/picked");
            p.Click("btnShowTagEdit");
            p.Type(p.Artist()->lineEdit(), "Band");
            p.Type(p.Find<QComboBox>("cbAlbum")->lineEdit(), "Live");
            p.Click("btnDownload");
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        // This dialog is neither given a song nor opened: the histories must already be loaded by
        // its constructor.
        TfrmPrepareDownload again(&host.Window);
        TProbe p{again, host, m_env->Root()};
        QCOMPARE(p.Items(p.Folder()), QStringList{m_env->Root() + "/picked"});
        QCOMPARE(p.Folder()->currentText(), m_env->Root() + "/picked");
        QCOMPARE(p.Items(p.Artist()), QStringList{"Band"});
        QCOMPARE(p.Items(p.Find<QComboBox>("cbAlbum")), QStringList{"Live"});
        // isVisible would be false for every control of a dialog that was not shown; isHidden
        // tells whether the field itself was hidden. It is not, because the first dialog closed
        // with the tag fields open.
        QVERIFY(p.Find<QLineEdit>("edtTitle")->isHidden() == false);
    }

    // No caption is cut in any shipped language and skin, with the tag fields
    // hidden and shown, and the dialog still fits an 800x600 screen.
    void captionsFit_data()
    {
        // Two languages times three skins make six rows.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("skin");
        for (const char* language : {"English", "Deutsch"})
            for (const char* skin : {"Default", "Daylight", "Midnight"})
                QTest::addRow("%s, %s", language, skin) << language << skin;
    }
    void captionsFit()
    {
        QFETCH(QString, language);
        QFETCH(QString, skin);
        const QString bin = qEnvironmentVariable("TW_BIN_DIR");
        // The language and skin files must be in the program folder before the engine is asked for
        // them below.
        for (const char* sub : {"lang", "skins"})
            QVERIFY(TFrontEndFixture::CopyTree(bin + "/" + sub, m_env->ProgramDir() + "/" + sub));
        TGuiHost host;
        host.Window.show();
        host.Engine->SetLanguage(language);
        host.Engine->SetSkin(skin);
        // Confirms that the engine really switched; without this the captions could be measured in
        // another language or skin.
        QCOMPARE(host.Engine->Language(), language);
        QCOMPARE(host.Engine->Skin(), skin);
        TfrmPrepareDownload dialog(&host.Window);
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = QStringLiteral("abcdefghijk");
        info.Title = QStringLiteral("Song");
        dialog.SetInfo(info);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Each pass measures first and clicks afterwards: the first checks the hidden state and
        // then shows the fields, the second checks the shown state and then hides them. The frame
        // geometry includes the window's border and title bar.
        for (const char* toggle : {"btnShowTagEdit", "btnHideTagEdit"}) {
            const QStringList cut = CutCaptions(&dialog);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join("\n")));
            QVERIFY(dialog.frameGeometry().width() <= 800 && dialog.frameGeometry().height() <= 600);
            QTest::mouseClick(dialog.findChild<QPushButton*>(toggle), Qt::LeftButton);
        }
        dialog.reject();
        // The skin styles the whole application, so it is put back for the tests that follow.
        host.Engine->SetSkin("Default");
        qApp->setStyleSheet(QString());
    }

    // Both dialogs translate by their class names with the shipped German file.
    void germanTexts()
    {
        TGuiHost host;
        // Loads the German texts straight into the host's language data, without going through the
        // engine, and before the dialogs are built, since the captions are checked right after
        // construction.
        host.Data->SetCurrentData(QString::fromUtf8(
            HermeticEnv::ReadFile(qEnvironmentVariable("TW_SOURCE_DIR") + "/data/lang/Deutsch.lan")));
        TfrmPrepareDownload dialog(&host.Window);
        QCOMPARE(dialog.windowTitle(), "MP3 herunterladen");
        QCOMPARE(dialog.findChild<QLabel*>("lbSaveTo")->text(), "Speicherort");
        QCOMPARE(dialog.findChild<QPushButton*>("btnCancel")->text(), "&Abbrechen");
        // The balloon over a long title, too.
        TUrlInfo info;
        // The long title is what makes the balloon appear; its text is looked up apart from the
        // captions, so it needs its own check.
        info.Action = UA_DOWNLOAD;
        info.Title = QString::fromLatin1(QUrl::toPercentEncoding(Long45()));
        dialog.SetInfo(info);
        dialog.open();
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), "Höchstens 30 Zeichen.");
        dialog.reject();
        // The options dialog takes the session as an argument, so the session is declared first
        // and destroyed last.
        TDownloadSession session({});
        TfrmSettings options(session, &host.Window);
        QCOMPARE(options.windowTitle(), "Einstellungen");
        QCOMPARE(options.findChild<QTabWidget*>("pcSetting")->tabText(0), "Allgemein");
        QCOMPARE(options.findChild<QCheckBox*>("cbRestart")->text(),
                 "Unvollständige Aufgaben beim Start fortsetzen");
    }

private:
    // Held only between init and cleanup; the tests read the root folder from it.
    std::unique_ptr<HermeticEnv> m_env;
};

QTEST_MAIN(TestPrepareDownloadDialog)
#include "tst_PrepareDownloadDialog.moc"
