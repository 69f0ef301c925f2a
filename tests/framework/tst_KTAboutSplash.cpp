// The splash window and the about box on real windows.
#include "HermeticEnv.h"
#include "KTAboutForm.h"
#include "KTBuiltInTexts.h"
#include "KTEngine.h"
#include "KTEngineCore.h"
#include "KTMain.h"
#include "KTMultiLangData.h"
#include "KTSettings.h"
#include "KTSplashForm.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

// Runs the splash window and the about box against a program folder built anew for each test. Each
// test first puts pictures, language files and settings in place, then constructs the form and
// compares its size, texts and visible parts. The splash is also reached through the global
// SplashForm pointer, which the question test sets and must clear again before it ends.
class TestKTAboutSplash : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void splashPrefersTheBrandedPicture();
    void splashWithoutPictureClosesItself();
    void splashTaglineIsText_data();
    void splashTaglineIsText();
    void noQuestionOpensUnderTheSplash_data();
    void noQuestionOpensUnderTheSplash();
    void aboutBoxLines_data();
    void aboutBoxLines();
    void aboutBoxLogoAndLinks();

private:
    void WritePicture(const QString& relative, QSize size);
    QString Program() const { return m_env->ProgramDir() + "/"; }
    std::unique_ptr<HermeticEnv> m_env;
};

void TestKTAboutSplash::init()
{
    m_env = std::make_unique<HermeticEnv>();
    HermeticEnv::WriteFile(Program() + "const.dat",
                           "[setting]\nApp.Name=Tunewell\nApp.Ver=2.0.1.7\nApp.ConfigPath=twtest\n"
                           "App.Copyright=(C) The Tunewell developers\nURL.support=http://h/support\n");
    InitSettings(QString(), m_env->ProgramDir());
}

void TestKTAboutSplash::cleanup()
{
    // Settings are released before the folder they were loaded from goes away.
    FreeSettings();
    m_env.reset();
}

void TestKTAboutSplash::WritePicture(const QString& relative, QSize size)
{
    // Saving an image does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(Program() + relative).absolutePath());
    QImage image(size, QImage::Format_ARGB32);
    // The content does not matter to the callers, only the size, which the forms adopt.
    image.fill(Qt::transparent);
    QVERIFY(image.save(Program() + relative));
}

void TestKTAboutSplash::splashPrefersTheBrandedPicture()
{
    WritePicture("res/images/splash.png", {300, 200});
    {
        TfrmKTSplashForm splash(Program());
        QVERIFY(splash.HasPicture());
        QCOMPARE(splash.size(), QSize(300, 200));
    }
    // The first picture stays in place, so the second form has both to choose from and must take
    // the 120 by 80 one.
    WritePicture("oem.splash.png", {120, 80});
    TfrmKTSplashForm splash(Program());
    QCOMPARE(splash.PictureFile(), Program() + "oem.splash.png");
    QCOMPARE(splash.size(), QSize(120, 80));
}

void TestKTAboutSplash::splashWithoutPictureClosesItself()
{
    // The file exists but cannot be decoded, which must count as having no picture.
    HermeticEnv::WriteFile(Program() + "res/images/splash.png", "not a picture");
    TfrmKTSplashForm splash(Program());
    QVERIFY(!splash.HasPicture());
    splash.show();
    // Polls while events run, so closing may happen after show() has returned.
    QTRY_VERIFY(!splash.isVisible());
}

namespace {

// A main window that asks a question the first time it shows, as one with
// unfinished tasks of the last run does.
class TAskingWindow : public QWidget
{
public:
    TAskingWindow() : Engine(new TKTEngine(this))
    {
        // Stands in for the dialog, so the test never blocks on a user. It notes whether the
        // splash is up at the moment of asking; the null check covers a splash already deleted by
        // then.
        Engine->MessageDialogOverride = [this](const QString&, bool& ticked) {
            ticked = false;
            SplashUpWhenAsked.append(SplashForm != nullptr && SplashForm->isVisible());
            return 1;
        };
    }
    TKTEngine* Engine;
    // One entry for each question, so comparing with a single false proves both that one question
    // was asked and that the splash was not visible.
    QList<bool> SplashUpWhenAsked;
    bool AskOnShow = true;

protected:
    // The question is asked from inside the show event, before the call that shows the window has
    // returned.
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (AskOnShow)
            Engine->ShowMessageEx(QStringLiteral("MsgBox.ContinueLastTask"), {}, 0,
                                  TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0, false);
    }
};

} // namespace

void TestKTAboutSplash::noQuestionOpensUnderTheSplash_data()
{
    QTest::addColumn<bool>("throughStart"); // asked by the window's first show at start-up
    QTest::newRow("question in the window's first show") << true;
    QTest::newRow("question before any window shows") << false;
}

void TestKTAboutSplash::noQuestionOpensUnderTheSplash()
{
    QFETCH(bool, throughStart);
    WritePicture("res/images/splash.png", {300, 200});
    SplashForm = new TfrmKTSplashForm(Program());
    SplashForm->show();
    // The splash must really be on screen first, or finding it gone later would prove nothing.
    QVERIFY(QTest::qWaitForWindowExposed(SplashForm));
    TAskingWindow window;
    window.AskOnShow = throughStart;
    if (throughStart)
        ShowMainWindow(&window, false);
    else
        window.Engine->ShowMessageEx(QStringLiteral("MsgBox.ContinueLastTask"), {}, 0,
                                     TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0, false);
    QCOMPARE(window.SplashUpWhenAsked, QList<bool>{false});
    // Asking directly must not show the window as a side effect.
    QCOMPARE(window.isVisible(), throughStart);
    // Deleting null does nothing, so this suits both a splash that was only hidden and one already
    // deleted with the pointer cleared.
    delete SplashForm;
    SplashForm = nullptr;
}

void TestKTAboutSplash::splashTaglineIsText_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("tagline");
    QTest::newRow("English") << "English"
                             << "Find it.  Hear it.  Keep it.";
    QTest::newRow("Deutsch") << "Deutsch"
                             << "Finden.  Anhören.  Behalten.";
}

// The line under the name is drawn in the window's language over the shipped
// picture, which holds no words there; a branded picture gets no line.
void TestKTAboutSplash::splashTaglineIsText()
{
    QFETCH(QString, language);
    QFETCH(QString, tagline);
    const QString source = qEnvironmentVariable("TW_SOURCE_DIR") + "/data/";
    // QFile::copy neither creates folders nor overwrites, so it needs these folders and the fresh
    // program folder from init().
    QVERIFY(QDir().mkpath(Program() + "lang") && QDir().mkpath(Program() + "res/images"));
    QVERIFY(QFile::copy(source + "lang/Deutsch.lan", Program() + "lang/Deutsch.lan"));
    QVERIFY(QFile::copy(source + "res/images/splash.png", Program() + "res/images/splash.png"));
    // The language is set before the text is looked up. No English file is copied, so the English
    // row shows the text available without one.
    GetSettings()->SetSettingstring("Language", language);
    QCOMPARE(StartupText(GetSettings(), "Splash.Tagline"), tagline);

    // The band under the name is the picture's smooth background: no letters in it.
    const QRect band(143, 132, 150, 24);
    const QImage shipped(Program() + "res/images/splash.png");
    // Largest grey step between horizontal neighbours. The band covers x 143 to 292, and the loop
    // stops at 291 because it also reads x + 1. Letters would show up as sharp steps.
    int jump = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x < band.right(); ++x)
            jump = std::max(jump, std::abs(qGray(shipped.pixel(x, y)) - qGray(shipped.pixel(x + 1, y))));
    QVERIFY2(jump < 16, qPrintable(QString::number(jump)));

    TfrmKTSplashForm splash(Program());
    // The same band is grabbed before and after the tagline is set, so any difference comes from
    // the drawn line.
    const QImage bare = splash.grab(band).toImage();
    splash.SetTagline(StartupText(GetSettings(), "Splash.Tagline"));
    QCOMPARE(splash.Tagline(), tagline);
    QVERIFY(splash.grab(band).toImage() != bare);

    WritePicture("oem.splash.png", {120, 80});
    TfrmKTSplashForm branded(Program());
    // A non-empty text is passed on purpose: the branded form must drop it and still report an
    // empty tagline.
    branded.SetTagline(tagline);
    QVERIFY(branded.Tagline().isEmpty());
}

void TestKTAboutSplash::aboutBoxLines_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("English: three lines") << "English"
                                          << "Tunewell\nVersion : 2.0.1.7\n(C) The Tunewell developers";
    QTest::newRow("translated: the translator's line")
        << "Deutsch"
        << "Tunewell\nVersion : 2.0.1.7\n(C) The Tunewell developers\nDeutsch is tranlated by Anna";
}

void TestKTAboutSplash::aboutBoxLines()
{
    QFETCH(QString, language);
    QFETCH(QString, expected);
    // Written for both rows, so the English one also shows that a translator's line does not
    // appear merely because the file exists.
    HermeticEnv::WriteFile(Program() + "lang/Deutsch.lan", "[Info]\nTranslator=Anna\n");
    // Declared before the engine, which is given its address, and so destroyed after it.
    TKTMultiLangData data;
    data.SetDefaultData(BuiltInLanguageData());
    TKTEngineCore engine;
    engine.SetSkinSupport(false);
    engine.SetLanguageData(&data);
    // The language data and the language are both set before the form is built, since its text is
    // compared straight after construction.
    engine.SetLanguage(language);
    TfrmKTAboutForm about(&engine, nullptr);
    QCOMPARE(about.lbInfo->text(), expected);
    QCOMPARE(about.windowTitle(), QString("About Tunewell"));
}

void TestKTAboutSplash::aboutBoxLogoAndLinks()
{
    TKTMultiLangData data;
    data.SetDefaultData(BuiltInLanguageData());
    TKTEngineCore engine;
    engine.SetLanguageData(&data);
    {
        TfrmKTAboutForm about(&engine, nullptr);
        // Without a logo the height is 293 - 65 = 228. With the 90 pixel high picture below it is
        // 293 + 90 - 65 = 318, and the width grows from 373 to the picture's 400.
        QCOMPARE(about.size(), QSize(373, 293 - 65));
        // isHidden() is used because the form has not been shown yet: isVisible() would be false
        // for every child, whatever its own state.
        QVERIFY(about.pnLogo->isHidden());
        QVERIFY(about.btnEULA->isHidden());
        // Only the start is compared: the address from const.dat followed by the action.
        QVERIFY(about.lblSupport->property("url").toString().startsWith("http://h/support?ACTION=support&"));
    }
    WritePicture("res/images/about.png", {400, 90});
    // Set before the second form is built; the first, built without it, hides the link buttons.
    GetSettings()->SetSettingBool("about.showlink", true);
    TfrmKTAboutForm about(&engine, nullptr);
    QCOMPARE(about.size(), QSize(400, 293 + 90 - 65));
    QVERIFY(!about.pnLogo->isHidden());
    QVERIFY(!about.btnEULA->isHidden());
    QVERIFY(!about.btnPrivaryPolicy->isHidden());

    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QSignalSpy accepted(&about, &QDialog::accepted);
    QTest::keyClick(&about, Qt::Key_Escape);
    // Escape accepts this box, whereas a plain QDialog would reject.
    QCOMPARE(accepted.count(), 1);
}

QTEST_MAIN(TestKTAboutSplash)
#include "tst_KTAboutSplash.moc"
