// TPageSkin: the colours a skin lends the program's own web pages, and the
// style sheet that puts them over the pages' built-in look.
#pragma once

#include <QColor>
#include <QString>

class QPalette;

struct TPageSkin
{
    QColor Background;
    QColor Text;
    QColor Alternate;
    QColor Line;
    QColor Muted;
    QColor Hover;
    // The row buttons (Play) and the strong ones (Download, the current page).
    QColor Button;
    QColor ButtonText;
    QColor ActionButton;
    QColor ActionButtonText;

    // The colours of a skinned widget's palette.
    static TPageSkin FromPalette(const QPalette& palette);
    QString StyleSheet() const;
};

// The contrast ratio of two colours as screen-reading guidelines measure it, 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// The least contrast text on a button needs to read as usable.
inline constexpr double KButtonTextContrast = 4.5;
