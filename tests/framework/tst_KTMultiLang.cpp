// Language data and form translation: lookups with fallback, value coding,
// the application name, file writing, and a real form translated and back.
#include "HermeticEnv.h"
#include "KTBuiltInTexts.h"
#include "KTMultiLang.h"
#include "KTMultiLangData.h"
#include "KTStrings.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

// Checks text lookup on bare language data first, then on live widgets that a TKTMultiLang child
// translates. A form is attached with SetLanguageData and then told Loaded; after that, loading a
// file or calling ApplyClients sends texts from the data to the widgets, while UpdateData collects
// texts from the widgets into the data. The form's class name is the section and the object name
// plus property is the key, so the names set in the constructors are part of what is tested. The
// tests declare the data before the form, so the form is destroyed first.
class TfrmSample : public QWidget
{
    Q_OBJECT
public:
    TfrmSample()
    {
        // The window's own texts are stored under this object name inside the class section, as in
        // frmSample.windowTitle below [TfrmSample]. Renaming it breaks the translation file in
        // formTranslatedAndBack.
        setObjectName("frmSample");
        setWindowTitle("Sample");
        auto* layout = new QVBoxLayout(this);
        lblTitle = new QLabel("Title", this);
        lblTitle->setObjectName("lblTitle");
        btnGo2 = new QPushButton("Go", this);
        // The trailing digit matters: ExcludeNumberEndProps must drop this name when it is set,
        // while translation must still reach the button.
        btnGo2->setObjectName("btnGo2");
        btnGo2->setToolTip("Start");
        cbbKind = new QComboBox(this);
        cbbKind->setObjectName("cbbKind");
        cbbKind->addItems({"Audio", "Video"});
        lvList = new QTreeWidget(this);
        lvList->setObjectName("lvList");
        lvList->setHeaderLabels({"Name", "State"});
        actRun = new QAction("Run", this);
        actRun->setObjectName("actRun");
        for (QWidget* w : {static_cast<QWidget*>(lblTitle), static_cast<QWidget*>(btnGo2),
                           static_cast<QWidget*>(cbbKind), static_cast<QWidget*>(lvList)})
            layout->addWidget(w);
        // The form is the parent, so Qt deletes this object together with the form.
        KTMultiLang = new TKTMultiLang(this);
    }
    QLabel* lblTitle;
    QPushButton* btnGo2;
    QComboBox* cbbKind;
    QTreeWidget* lvList;
    QAction* actRun;
    TKTMultiLang* KTMultiLang;
};

class TestKTMultiLang : public QObject
{
    Q_OBJECT
private slots:
    void lookupFallsBackToBuiltInTexts();
    void valueCoding_data();
    void valueCoding();
    void appNamePlaceholder();
    void sectionMergeKeepsExistingEntries();
    void writtenFileIsOrderedAndSorted();
    void formTranslatedAndBack();
    void collectingHonoursExclusions();
    void runTimeContentSurvivesLanguageSwitch();
    void nestedFormKeepsItsOwnSection();
};

void TestKTMultiLang::lookupFallsBackToBuiltInTexts()
{
    HermeticEnv env;
    TKTMultiLangData data;
    data.SetDefaultData(BuiltInLanguageData());
    const QString file = env.Root() + "/Deutsch.lan";
    HermeticEnv::WriteFile(file,
                           "[Info]\nLanguage=Deutsch\nTranslator=Anna\n[LibRes]\nbtnOk.Caption=&Jawohl\n");
    QVERIFY(data.LoadCurrentFromFile(file));
    QString value;
    QVERIFY(data.GetProp("LibRes", "", "btnOk.Caption", value));
    QCOMPARE(value, QString("&Jawohl"));
    // Section and key differ in case from the stored spelling, and the German file has no entry
    // for this button. The hit therefore needs both a lookup that ignores case and the step down
    // to the default set.
    QVERIFY(data.GetProp("libres", "", "BTNCANCEL.CAPTION", value));
    QCOMPARE(value, QString("&Cancel"));
    // Preloading the variable shows that a failed lookup leaves the caller's value alone instead
    // of emptying it.
    value = "untouched";
    QVERIFY(!data.GetProp("LibRes", "", "lblTimer.Caption", value));
    QCOMPARE(value, QString("untouched"));
    QCOMPARE(data.CurrentLanguage(), QString("Deutsch"));
    QCOMPARE(data.CurrentLanguageTranslator(), QString("Anna"));

    // A file that cannot be read leaves an empty current set; the built-in texts still answer.
    QVERIFY(!data.LoadCurrentFromFile(env.Root() + "/missing.lan"));
    // The earlier German text for the same key must be gone, so the answer is &Ok and not &Jawohl.
    QVERIFY(data.GetProp("LibRes", "", "btnOk.Caption", value));
    QCOMPARE(value, QString("&Ok"));
}

void TestKTMultiLang::valueCoding_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("read");
    QTest::newRow("upper case") << "a<BR>b<SP>c"
                                << "a\r\nb c";
    QTest::newRow("lower case") << "a<br>b<sp>c"
                                << "a\r\nb c";
    // Two neighbouring markers give two separate line breaks, and the closing space marker yields
    // a trailing blank that must not be trimmed.
    QTest::newRow("mixed case, twice") << "<Br><bR>x<Sp>"
                                       << "\r\n\r\nx ";
    // The letters of a marker in another order are ordinary text and pass through unchanged.
    QTest::newRow("not a marker") << "<B>R"
                                  << "<B>R";
}

void TestKTMultiLang::valueCoding()
{
    QFETCH(QString, stored);
    QFETCH(QString, read);
    TKTMultiLangLan lan;
    lan.LoadFromString("[AppRes]\nKey=" + stored + "\n");
    QString value;
    QVERIFY(lan.GetProp("AppRes", "", "Key", value));
    QCOMPARE(value, read);
    // Writing turns every kind of line break back into the marker.
    lan.SetProp("AppRes", "", "Written", "one\r\ntwo\nthree\rfour");
    // CR LF has to count as one break. Replacing CR and LF one after the other would write
    // one<BR><BR>two instead of one<BR>two.
    QVERIFY(lan.ToString().contains("Written=one<BR>two<BR>three<BR>four"));
}

void TestKTMultiLang::appNamePlaceholder()
{
    TKTMultiLangData data;
    // The application name contains the placeholder itself, which would expand without end if
    // inserted text were searched again.
    data.SetDefaultData(
        "[AppRes]\nAppName=Tunewell {appname}\n[LibRes]\nGreeting=Hello from {appname} and {APPNAME}\n");
    QString value;
    QVERIFY(data.GetProp("LibRes", "", "Greeting", value));
    // Both spellings of the placeholder are replaced, and the {appname} that arrives with the
    // inserted name stays as plain text.
    QCOMPARE(value, QString("Hello from Tunewell {appname} and Tunewell {appname}"));
    // Reading the name entry itself does no replacement, so it comes back as stored.
    QVERIFY(data.GetProp("AppRes", "", "AppName", value));
    QCOMPARE(value, QString("Tunewell {appname}"));

    data.SetCurrentData("[AppRes]\nAppName=Klangwerk\n");
    QCOMPARE(data.AppName(), QString("Klangwerk")); // AppName refreshes the cache
    QVERIFY(data.GetProp("LibRes", "", "Greeting", value));
    // The greeting still comes from the default set, but the name put into it comes from the
    // current set.
    QCOMPARE(value, QString("Hello from Klangwerk and Klangwerk"));
}

void TestKTMultiLang::sectionMergeKeepsExistingEntries()
{
    TKTMultiLangData data;
    data.SetDefaultData("[SkinRes]\nOK=OK\nCancel=Cancel\nHelp=Help<BR>me\n");
    data.SetCurrentData("[SkinRes]\nCancel=Abbrechen\n");
    TNameValueList list;
    // This entry is in the list before the merge, so it must win over the OK text of the default
    // set.
    list.Add("OK=Mine");
    data.GetSectionStrings("SkinRes", list);
    // The existing line stays first and unchanged. Cancel takes the current set's text over the
    // default one, and Help, found just in the default set, is added with its marker already
    // decoded to CR LF.
    QCOMPARE(list.Lines(), (QStringList{"OK=Mine", "Cancel=Abbrechen", "Help=Help\r\nme"}));
}

void TestKTMultiLang::writtenFileIsOrderedAndSorted()
{
    HermeticEnv env;
    TKTMultiLangLan lan;
    // The sections are out of order on purpose, one has no entries, and the keys inside them are
    // unsorted.
    lan.LoadFromString(
        "[TfrmMain]\nzeta.text=Z\nAlpha.text=A\n[Empty]\n[AppRes]\nb=2\na=1\n[aaa]\nx=1\n[Info]\n"
        "Version=1\nLanguage=X\n");
    const QString file = env.Root() + "/x.lan";
    QVERIFY(lan.SaveToFile(file));
    // Info comes first and keeps its entry order, since sorting would put Language before Version.
    // AppRes follows, then the rest by name without regard to case: by character code TfrmMain
    // would come before aaa. The empty section is dropped, and a blank line stands between
    // sections but not at the end.
    QCOMPARE(HermeticEnv::ReadFile(file),
             QByteArray("[Info]\nVersion=1\nLanguage=X\n\n[AppRes]\na=1\nb=2\n\n"
                        "[aaa]\nx=1\n\n[TfrmMain]\nAlpha.text=A\nzeta.text=Z\n"));
}

void TestKTMultiLang::formTranslatedAndBack()
{
    HermeticEnv env;
    TKTMultiLangData data;
    data.SetDefaultData(BuiltInLanguageData());
    TfrmSample form;
    form.KTMultiLang->SetLanguageData(&data);
    // The spy is connected before Loaded, because that call already emits the signal once.
    QSignalSpy changed(form.KTMultiLang, &TKTMultiLang::ChangeLanguage);
    form.KTMultiLang->Loaded();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(form.lblTitle->text(), QString("Title"));

    const QString file = env.Root() + "/Deutsch.lan";
    // Just the second column has an entry, so the first one must keep its design text Name.
    HermeticEnv::WriteFile(file, "[TfrmSample]\n"
                                 "frmSample.windowTitle=Beispiel\n"
                                 "lblTitle.text=Zeile eins<BR>Zeile zwei\n"
                                 "btnGo2.text=Los\n"
                                 "btnGo2.toolTip=Starten\n"
                                 "cbbKind.items=Ton<BR>Bild\n"
                                 "lvList.columns[1].text=Zustand\n"
                                 "actRun.text=Ausführen\n");
    // Loading a file reaches the attached form by itself: the signal count rises to 2 with no
    // ApplyClients call in between.
    data.LoadCurrentFromFile(file);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(form.windowTitle(), QString("Beispiel"));
    // The data decodes the marker to CR LF, as valueCoding shows, yet the label ends up with a
    // bare LF, so the break is converted on the way to the widget.
    QCOMPARE(form.lblTitle->text(), QString("Zeile eins\nZeile zwei"));
    QCOMPARE(form.btnGo2->text(), QString("Los")); // a name ending in a digit is still translated
    QCOMPARE(form.btnGo2->toolTip(), QString("Starten"));
    QCOMPARE(form.cbbKind->count(), 2);
    QCOMPARE(form.cbbKind->itemText(1), QString("Bild"));
    QCOMPARE(form.lvList->headerItem()->text(0), QString("Name"));
    QCOMPARE(form.lvList->headerItem()->text(1), QString("Zustand"));
    QCOMPARE(form.actRun->text(), QString("Ausführen"));

    // Back to the built-in texts: the design texts come back.
    data.ClearCurrentAll();
    // The form is checked after an explicit push here, unlike after LoadCurrentFromFile above.
    data.ApplyClients();
    QCOMPARE(form.windowTitle(), QString("Sample"));
    QCOMPARE(form.lblTitle->text(), QString("Title"));
    QCOMPARE(form.btnGo2->toolTip(), QString("Start"));
    QCOMPARE(form.cbbKind->itemText(0), QString("Audio"));
    QCOMPARE(form.lvList->headerItem()->text(1), QString("State"));
    QCOMPARE(form.actRun->text(), QString("Run"));
}

void TestKTMultiLang::collectingHonoursExclusions()
{
    TKTMultiLangData data;
    TfrmSample form;
    form.KTMultiLang->SetLanguageData(&data);
    // The two entries show two forms of filter: a class name with a colon drops the properties of
    // that class, and object..property drops one property of one object. The button's text must
    // therefore still be collected.
    data.ExcludeProps << "QLabel:"
                      << "btnGo2..toolTip";
    data.ExcludeEmptyProp = true;
    // This runs against the usual direction, from widget to data, and fills the current set.
    form.KTMultiLang->UpdateData();
    QString value;
    // The object and property are passed apart here, while other tests pass the object part empty
    // and the whole key as btnOk.Caption. Both forms address the same kind of entry.
    QVERIFY(data.GetProp("TfrmSample", "btnGo2", "text", value));
    QCOMPARE(value, QString("Go"));
    QVERIFY(!data.GetProp("TfrmSample", "btnGo2", "toolTip", value));
    QVERIFY(!data.GetProp("TfrmSample", "lblTitle", "text", value));
    QVERIFY(!data.GetProp("TfrmSample", "btnGo2", "styleSheet", value)); // empty, and excluded by default
    QVERIFY(data.GetProp("TfrmSample", "cbbKind", "items", value));
    // Combo box rows become one value joined by CR LF when read, and by the marker in the stored
    // text checked next.
    QCOMPARE(value, QString("Audio\r\nVideo"));
    QVERIFY(data.CurrentData().contains("cbbKind.items=Audio<BR>Video"));

    data.ExcludeNumberEndProps = true;
    // Emptying the set first makes sure that what is found below comes from the second collection,
    // made under the new rule.
    data.ClearCurrentAll();
    form.KTMultiLang->UpdateData();
    // btnGo2 was collected in the first round and drops out now because its name ends in 2; actRun
    // has no digit and stays.
    QVERIFY(!data.GetProp("TfrmSample", "btnGo2", "text", value));
    QVERIFY(data.GetProp("TfrmSample", "actRun", "text", value));
    // This takes the form's entries out of the data again, the reverse of UpdateData.
    form.KTMultiLang->ClearData();
    QVERIFY(!data.GetProp("TfrmSample", "actRun", "text", value));
}

// A form whose controls are filled while the program runs: a status label, a
// list filled later, a box the user types into, beside a fixed list.
class TfrmLive : public QWidget
{
    Q_OBJECT
public:
    TfrmLive()
    {
        setObjectName("frmLive");
        lblStatus = new QLabel("design text", this);
        lblStatus->setObjectName("lblStatus");
        // This dynamic property marks the label's text as content owned by the program. Without
        // it, the lblStatus.text entry in the test's file would overwrite the running status.
        lblStatus->setProperty("ktContent", "text");
        // The box is still empty when Loaded runs, so its later rows must not be mistaken for
        // design texts.
        cbbLater = new QComboBox(this);
        cbbLater->setObjectName("cbbLater");
        cbKeyword = new QComboBox(this);
        cbKeyword->setObjectName("cbKeyword");
        // An editable box holds what the user typed, so its rows are neither translated nor
        // recorded, even though one row exists before Loaded.
        cbKeyword->setEditable(true);
        cbKeyword->addItem("typed before");
        cbbFixed = new QComboBox(this);
        cbbFixed->setObjectName("cbbFixed");
        // These rows are present before Loaded and the box is not editable, which makes it a list
        // that does get translated.
        cbbFixed->addItems({"all", "live"});
        KTMultiLang = new TKTMultiLang(this);
    }
    QLabel* lblStatus;
    QComboBox* cbbLater;
    QComboBox* cbKeyword;
    QComboBox* cbbFixed;
    TKTMultiLang* KTMultiLang;
};

void TestKTMultiLang::runTimeContentSurvivesLanguageSwitch()
{
    HermeticEnv env;
    TKTMultiLangData data;
    data.SetDefaultData(BuiltInLanguageData());
    TfrmLive form;
    form.KTMultiLang->SetLanguageData(&data);
    // This must run before the controls are filled below, while the form still holds just its
    // design content.
    form.KTMultiLang->Loaded();

    // What the program puts in while it runs.
    form.lblStatus->setText("3 tasks are running.");
    form.cbbLater->addItems({"first", "second", "third"});
    form.cbKeyword->clear();
    form.cbKeyword->addItems({"newest", "older"});
    form.cbKeyword->setEditText("half typed");
    // A choice other than row 0 reveals a list that is cleared and refilled, since that would lose
    // the index.
    form.cbbFixed->setCurrentIndex(1);

    const QString file = env.Root() + "/Deutsch.lan";
    // The file offers texts for two controls that must refuse them, and three rows for a list of
    // two. The surplus row must not be added.
    HermeticEnv::WriteFile(file, "[TfrmLive]\n"
                                 "lblStatus.text=Bereit\n"
                                 "cbbFixed.items=alle<BR>live<BR>zu viel\n"
                                 "cbKeyword.items=Fremd\n");
    // The second round catches state left by the first, such as a translated or run-time text that
    // was stored as the design text.
    for (int round = 0; round < 2; ++round) {
        data.LoadCurrentFromFile(file);
        QCOMPARE(form.lblStatus->text(), QString("3 tasks are running."));
        QCOMPARE(form.cbbLater->count(), 3);
        QCOMPARE(form.cbbLater->itemText(2), QString("third"));
        QCOMPARE(form.cbKeyword->count(), 2);
        QCOMPARE(form.cbKeyword->itemText(0), QString("newest"));
        QCOMPARE(form.cbKeyword->currentText(), QString("half typed"));
        // A fixed list is renamed row by row and keeps its rows and choice.
        QCOMPARE(form.cbbFixed->count(), 2);
        QCOMPARE(form.cbbFixed->itemText(0), QString("alle"));
        QCOMPARE(form.cbbFixed->currentIndex(), 1);

        data.ClearCurrentAll();
        data.ApplyClients();
        QCOMPARE(form.lblStatus->text(), QString("3 tasks are running."));
        QCOMPARE(form.cbbLater->count(), 3);
        QCOMPARE(form.cbKeyword->count(), 2);
        QCOMPARE(form.cbKeyword->currentText(), QString("half typed"));
        QCOMPARE(form.cbbFixed->itemText(0), QString("all"));
    }
    // Nothing of it is taken for a design text.
    QString value;
    // The current set has just been cleared, so a hit here could come just from run-time content
    // recorded among the default texts.
    QVERIFY(!data.GetProp("TfrmLive", "lblStatus", "text", value));
    QVERIFY(!data.GetProp("TfrmLive", "cbbLater", "items", value));
    QVERIFY(!data.GetProp("TfrmLive", "cbKeyword", "items", value));
}

void TestKTMultiLang::nestedFormKeepsItsOwnSection()
{
    TKTMultiLangData data;
    data.SetDefaultData(BuiltInLanguageData());
    TfrmSample outer;
    auto* inner = new TfrmLive;
    // The outer form takes ownership here and deletes the inner one, so the test has no delete of
    // its own.
    inner->setParent(&outer);
    outer.KTMultiLang->SetLanguageData(&data);
    inner->KTMultiLang->SetLanguageData(&data);
    outer.KTMultiLang->Loaded();
    inner->KTMultiLang->Loaded();
    // Both sections carry an entry for the same control name. The control is a descendant of the
    // outer form too, so the wrong section would win if the outer form did not stop at the nested
    // one.
    data.SetCurrentData(
        "[TfrmSample]\ncbbFixed.items=wrong<BR>section\n[TfrmLive]\ncbbFixed.items=alle<BR>live\n");
    data.ApplyClients();
    QCOMPARE(inner->cbbFixed->itemText(0), QString("alle"));
    // The outer form's texts never include the inner form's controls.
    data.ClearCurrentAll();
    // The current set is empty before this call, so whatever it contains afterwards was collected
    // by the outer form.
    outer.KTMultiLang->UpdateData();
    QVERIFY(!data.CurrentData().contains("cbbFixed"));
}

// Widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(TestKTMultiLang)
#include "tst_KTMultiLang.moc"
