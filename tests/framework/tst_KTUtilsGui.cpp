// The desktop helpers on a real window.
#include "KTUtilsGui.h"

#include <QTest>
#include <QWidget>

// Runs the window helpers on plain QWidgets and checks the visible, minimized and topmost states
// that result.
class TestKTUtilsGui : public QObject
{
    Q_OBJECT
private slots:
    void bringWindowToFrontRestoresAndShows();
    void topmostKeepsVisibility();
};

void TestKTUtilsGui::bringWindowToFrontRestoresAndShows()
{
    QVERIFY(!BringWindowToFront(nullptr));
    QWidget window;
    window.resize(200, 100);
    window.showMinimized();
    // A minimized window may never be exposed, so either state lets the test go on.
    QVERIFY(QTest::qWaitForWindowExposed(&window) || window.isMinimized());
    BringWindowToFront(&window);
    QVERIFY(window.isVisible());
    QTRY_VERIFY(!window.isMinimized());
}

void TestKTUtilsGui::topmostKeepsVisibility()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Qt hides a widget when its window flags change, so the helper has to show it again, but not
    // one that was hidden before.
    SetWindowTopmost(&window, true);
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window.isVisible());
    SetWindowTopmost(&window, false);
    QVERIFY(!(window.windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(window.isVisible());

    QWidget hidden;
    SetWindowTopmost(&hidden, true);
    QVERIFY(!hidden.isVisible());
}

QTEST_MAIN(TestKTUtilsGui)
#include "tst_KTUtilsGui.moc"
