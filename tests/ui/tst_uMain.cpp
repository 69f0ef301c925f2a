// The main window with its engine, and the shipped translation checked against
// what the program's forms and built-in tables actually use.
#include "HermeticEnv.h"
#include "KTBuiltInTexts.h"
#include "KTEngine.h"
#include "KTMultiLang.h"
#include "KTMultiLangData.h"
#include "KTMultiLangLan.h"
#include "KTSettings.h"
#include "KTWebPage.h"
#include "MainWindow.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <memory>

// Starts the real main window on a private copy of the shipped data and checks two things: that
// the window and the global engine belong together, and that no language file lacks a text the
// program uses. Qt Test runs init before each test and cleanup after it, so both tests get a fresh
// folder and fresh settings. The translation test gathers the texts from a live window instead of
// a fixed list, so a new caption is covered once its section is among those compared.
class TestUMain : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void mainWindowCarriesTheEngine();
    void shippedTranslationsAreComplete();

private:
    std::unique_ptr<HermeticEnv> m_env;
};

void TestUMain::init()
{
    m_env = std::make_unique<HermeticEnv>();
    const QString data = qEnvironmentVariable("TW_SOURCE_DIR") + "/data";
    QVERIFY(QFile::copy(data + "/const.dat", m_env->ProgramDir() + "/const.dat"));
    // QFile::copy creates no folders, so the targets have to exist before the copies below.
    QDir().mkpath(m_env->ProgramDir() + "/lang");
    QDir().mkpath(m_env->ProgramDir() + "/skins");
    // The player strip's page: without it the window stops at a "File Error!" box.
    QDir().mkpath(m_env->ProgramDir() + "/res");
    QVERIFY(QFile::copy(data + "/res/player.html", m_env->ProgramDir() + "/res/player.html"));
    for (const QString& sub : {QString("lang"), QString("skins")})
        for (const QString& name : QDir(data + "/" + sub).entryList(QDir::Files))
            QVERIFY(QFile::copy(data + "/" + sub + "/" + name, m_env->ProgramDir() + "/" + sub + "/" + name));
    InitSettings(QString(), m_env->ProgramDir());
}

void TestUMain::cleanup()
{
    // The style sheet belongs to the application and would outlive the window. The settings go
    // before the environment whose program folder they were given.
    qApp->setStyleSheet(QString());
    FreeSettings();
    m_env.reset();
}

void TestUMain::mainWindowCarriesTheEngine()
{
    TfrmMain form;
    QCOMPARE(GetEngine(), form.Engine());
    QVERIFY(form.Engine()->SkinList().size() >= 3);
    QVERIFY(form.Engine()->LanguageList().contains("Deutsch"));
    // Runs the event loop until the engine has finished starting; the title and menus are compared
    // only after that.
    QTRY_VERIFY(!form.Engine()->InInited());
    QCOMPARE(form.windowTitle(), QString("Tunewell  ") + GetSettings()->GetSettingString("App.Ver"));
    form.Engine()->SetLanguage("Deutsch");
    QCOMPARE(form.menuBar()->actions().first()->text(), QString("&Datei"));
    form.Engine()->SetLanguage("English");
    QCOMPARE(form.menuBar()->actions().first()->text(), QString("&File"));
}

void TestUMain::shippedTranslationsAreComplete()
{
    // Every built-in text and every text the main window's forms carry.
    TKTMultiLangData collected;
    // Starts with the built-in texts, to which the forms then add theirs. Declared outside the
    // block below because the window's translators are handed its address.
    collected.SetCurrentData(BuiltInLanguageData());
    {
        TfrmMain form;
        collected.ExcludeProps = form.LanguageData()->ExcludeProps;
        // The window and each of its sub-forms, every one under its own section.
        for (TKTMultiLang* translator : form.findChildren<TKTMultiLang*>())
            translator->SetLanguageData(&collected);
        // Set before UpdateClients, which does the collecting.
        collected.ExcludeEmptyProp = true;
        collected.UpdateClients();
    }
    TKTMultiLangLan all;
    all.LoadFromString(collected.CurrentData());

    const QStringList files = QDir(m_env->ProgramDir() + "/lang").entryList({"*.lan"}, QDir::Files);
    QVERIFY(!files.isEmpty());
    for (const QString& file : files) {
        QStringList missing;
        TKTMultiLangLan translation;
        QVERIFY(translation.LoadFromFile(m_env->ProgramDir() + "/lang/" + file));
        QVERIFY2(!translation.InfoValue("Translator").isEmpty(), qPrintable(file));
        for (const QString& section :
             {QString("LibRes"), QString("SkinRes"), QString("AppRes"), QString("TfrmMain"),
              QString("TfrmCenterView"), QString("TfrmSearchFrame"), QString("TfrmStatus")}) {
            TNameValueList entries;
            all.GetSectionStrings(section, entries);
            for (int i = 0; i < entries.Count(); ++i) {
                const QString key = entries.Name(i);
                QString value;
                // Only captions: tool tips and status tips that are empty by design need no translation.
                if (!translation.GetProp(section, QString(), key, value))
                    missing.append(QStringLiteral("[%1] %2").arg(section, key));
            }
        }
        // Logs every gap of this file first, as the QVERIFY2 below leaves the test at the first
        // incomplete file.
        for (const QString& line : missing)
            qWarning("%s lacks %s", qPrintable(file), qPrintable(line));
        QVERIFY2(missing.isEmpty(), qPrintable(file + " lacks translations"));
    }
}

int main(int argc, char** argv)
{
    // Has to precede the QApplication, hence a main of its own: QTEST_MAIN would construct the
    // application first.
    RegisterProgramUrlSchemes();
    QApplication app(argc, argv);
    TestUMain test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_uMain.moc"
