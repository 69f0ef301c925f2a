// Every shipped skin shows a button that cannot be used differently from one
// that can: a skin that gives every widget one text colour must give the
// disabled buttons (push and tool buttons alike, as under the task list) their own.
// Menus alike: an entry that cannot be chosen looks so, and the entry under
// the mouse is highlighted. The buttons of the program's own pages, coloured
// from the skin, read as usable.
#include "PageSkin.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

// How far the text stands out: the largest difference in grey level between
// a pixel of the button's middle and its most common colour, the background.
int MostCommonGrey(const QImage& picture)
{
    std::map<int, int> greys;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            ++greys[qGray(picture.pixel(x, y))];
    }
    return std::max_element(greys.begin(), greys.end(), [](auto a, auto b) { return a.second < b.second; })
        ->first;
}

int TextContrast(const QImage& picture)
{
    const QRect middle(picture.width() / 4, picture.height() / 4, picture.width() / 2, picture.height() / 2);
    std::map<int, int> greys;
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        for (int x = middle.left(); x <= middle.right(); ++x)
            ++greys[qGray(picture.pixel(x, y))];
    }
    const int background = std::max_element(greys.begin(), greys.end(), [](auto a, auto b) {
                               return a.second < b.second;
                           })->first;
    int contrast = 0;
    for (const auto& [grey, count] : greys)
        contrast = std::max(contrast, std::abs(grey - background));
    return contrast;
}

} // namespace

class TestSkinStates : public QObject
{
    Q_OBJECT

private slots:
    void disabledButtonsLookDisabled_data()
    {
        QTest::addColumn<QString>("skin");
        const QDir skins(qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/data/skins"));
        const QStringList files = skins.entryList({QStringLiteral("*.skn")}, QDir::Files, QDir::Name);
        QVERIFY(!files.isEmpty());
        for (const QString& file : files)
            QTest::newRow(qPrintable(file)) << skins.filePath(file);
    }
    void disabledButtonsLookDisabled()
    {
        QFETCH(QString, skin);
        QFile file(skin);
        QVERIFY(file.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
        // The same button drawn usable and not: the text of the one that
        // cannot be used stands out clearly less.
        const auto drawn = [](QAbstractButton& button, bool enabled) {
            button.setText(QStringLiteral("Pause"));
            button.setFixedSize(90, 28);
            button.setEnabled(enabled);
            button.ensurePolished();
            return button.grab().toImage();
        };
        QToolButton tool;
        const QImage toolUsable = drawn(tool, true);
        const int toolContrast = TextContrast(toolUsable);
        QVERIFY2(TextContrast(drawn(tool, false)) * 4 < toolContrast * 3,
                 qPrintable(QString::number(toolContrast)));
        QPushButton push;
        const QImage pushUsable = drawn(push, true);
        const int pushContrast = TextContrast(pushUsable);
        QVERIFY2(TextContrast(drawn(push, false)) * 4 < pushContrast * 3,
                 qPrintable(QString::number(pushContrast)));
        qApp->setStyleSheet(QString());
    }

    void menusShowTheirEntriesStates_data() { disabledButtonsLookDisabled_data(); }
    void menusShowTheirEntriesStates()
    {
        QFETCH(QString, skin);
        QFile file(skin);
        QVERIFY(file.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
        QMenu menu;
        QAction* usable = menu.addAction(QStringLiteral("Pause All Downloads"));
        QAction* unusable = menu.addAction(QStringLiteral("Pause All Downloads"));
        unusable->setEnabled(false);
        QAction* hovered = menu.addAction(QStringLiteral("Pause All Downloads"));
        menu.ensurePolished();
        menu.adjustSize();
        // The entry the mouse is over, as the menu marks it.
        menu.setActiveAction(hovered);
        const QImage picture = menu.grab().toImage();
        const auto entry = [&](QAction* action) {
            const QRect area = menu.actionGeometry(action);
            return picture.copy(
                QRect(area.topLeft() * picture.devicePixelRatio(), area.size() * picture.devicePixelRatio()));
        };
        const int usableContrast = TextContrast(entry(usable));
        QVERIFY2(usableContrast > 60, qPrintable(QString::number(usableContrast)));
        const int unusableContrast = TextContrast(entry(unusable));
        QVERIFY2(unusableContrast * 4 < usableContrast * 3,
                 qPrintable(QStringLiteral("%1 against %2").arg(unusableContrast).arg(usableContrast)));
        const int highlight = std::abs(MostCommonGrey(entry(hovered)) - MostCommonGrey(entry(usable)));
        QVERIFY2(highlight > 25, qPrintable(QString::number(highlight)));
        qApp->setStyleSheet(QString());
    }

    // The colours a skinned page takes for its Play and Download buttons:
    // their text stands out as clearly as readable text must.
    void pageButtonsReadAsUsable_data() { disabledButtonsLookDisabled_data(); }
    void pageButtonsReadAsUsable()
    {
        QFETCH(QString, skin);
        QFile file(skin);
        QVERIFY(file.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
        QWidget pageHolder;
        pageHolder.ensurePolished();
        const TPageSkin colours = TPageSkin::FromPalette(pageHolder.palette());
        const struct
        {
            const char* button;
            QColor text;
            QColor background;
        } buttons[] = {{"Play", colours.ButtonText, colours.Button},
                       {"Download", colours.ActionButtonText, colours.ActionButton}};
        for (const auto& b : buttons) {
            const double contrast = ContrastRatio(b.text, b.background);
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                                     .arg(b.button, b.text.name(), b.background.name())
                                                     .arg(contrast, 0, 'f', 2)));
        }
        // The strong button stands apart from the plain one and from the page.
        QVERIFY(colours.ActionButton != colours.Button && colours.ActionButton != colours.Background);
        qApp->setStyleSheet(QString());
    }

    // A number box's buttons show which way they count: an arrow whose ink
    // widens downwards on the upper button and upwards on the lower one.
    void spinBoxesShowTheirArrows_data() { disabledButtonsLookDisabled_data(); }
    void spinBoxesShowTheirArrows()
    {
        QFETCH(QString, skin);
        QFile file(skin);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // As the engine applies it: the skin's pictures named from its folder.
        qApp->setStyleSheet(
            QString::fromUtf8(file.readAll()).replace("%skinpath%", QFileInfo(skin).absolutePath()));
        QSpinBox box;
        box.setRange(1, 10);
        box.setValue(3);
        box.setFixedSize(90, 30);
        box.ensurePolished();
        const QImage picture = box.grab().toImage();
        QStyleOptionSpinBox option;
        option.initFrom(&box);
        option.rect = box.rect();
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        option.frame = true;
        const auto inkWidening = [&](QStyle::SubControl control) {
            const QRect area = box.style()->subControlRect(QStyle::CC_SpinBox, &option, control, &box);
            const QImage part = picture.copy(area);
            const int background = MostCommonGrey(part);
            QList<int> rows;
            for (int y = 0; y < part.height(); ++y) {
                int ink = 0;
                for (int x = 0; x < part.width(); ++x)
                    ink += std::abs(qGray(part.pixel(x, y)) - background) > 40 ? 1 : 0;
                if (ink > 0)
                    rows.append(ink);
            }
            // Positive when the ink's last row is wider than its first.
            return rows.size() < 3 ? 0 : rows.last() - rows.first();
        };
        const int up = inkWidening(QStyle::SC_SpinBoxUp);
        const int down = inkWidening(QStyle::SC_SpinBoxDown);
        QVERIFY2(up > 2 && down < -2, qPrintable(QStringLiteral("up %1, down %2").arg(up).arg(down)));
        qApp->setStyleSheet(QString());
    }
};

QTEST_MAIN(TestSkinStates)
#include "tst_SkinStates.moc"
