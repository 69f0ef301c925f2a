#include "PageSkin.h"

#include <QPalette>

#include <cmath>

namespace {

double Luminance(const QColor& c)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// A skin's accent is chosen for looks; white text on a pale accent reads as
// a disabled button. Deepen (or lighten) the accent until its text reads.
QColor ReadableBehind(const QColor& text, QColor background)
{
    const bool lightText = Luminance(text) > 0.5;
    for (int step = 0; step < 40 && ContrastRatio(text, background) < KButtonTextContrast; ++step)
        background = lightText ? background.darker(106) : background.lighter(106);
    if (ContrastRatio(text, background) < KButtonTextContrast)
        background = lightText ? QColor(Qt::black) : QColor(Qt::white);
    return background;
}

QString Rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TPageSkin TPageSkin::FromPalette(const QPalette& palette)
{
    TPageSkin skin;
    skin.Background = palette.color(QPalette::Window);
    skin.Text = palette.color(QPalette::WindowText);
    const bool dark = skin.Background.lightness() < 128;
    skin.Alternate = dark ? skin.Background.lighter(115) : skin.Background.darker(104);
    skin.Line = dark ? skin.Background.lighter(150) : skin.Background.darker(112);
    skin.Muted = skin.Text;
    skin.Muted.setAlphaF(0.7);
    skin.Hover = palette.color(QPalette::Highlight);
    skin.Hover.setAlphaF(0.25);
    skin.Button = skin.Alternate;
    skin.ButtonText = skin.Text;
    skin.ActionButtonText = palette.color(QPalette::HighlightedText);
    skin.ActionButton = ReadableBehind(skin.ActionButtonText, palette.color(QPalette::Highlight));
    return skin;
}

QString TPageSkin::StyleSheet() const
{
    return QStringLiteral("html,body{background:%1 !important;color:%2 !important;}"
                          "header,li,.row,.cat,.btn,.pager a,.pager b,.pager span a,.pager span "
                          "b{border-color:%4 !important;}"
                          ".downloadtab_white{background:%1 !important;}"
                          ".downloadtab_gray,body>ol>li:nth-child(even),.cat{background:%3 !important;}"
                          ".btn{background:%7 !important;color:%8 !important;}"
                          ".cat,.pager a,.pager span a,.links a{color:%2 !important;}"
                          ".links a{border-color:%4 !important;}"
                          ".btn.dl,.btn.dl:hover,.links a.primary,.pager b{background:%9 !important;"
                          "border-color:%9 !important;color:%10 !important;}"
                          "header h1 span{color:%9 !important;}"
                          ".pop{background:%4 !important;}.pop i{background:%9 !important;}"
                          ".row:hover,li a:hover,.cat:hover{background:%6 !important;}"
                          "p,ol,.time,.empty,header p,li a::before{color:%5 !important;}")
        .arg(Background.name(), Text.name(), Alternate.name(), Line.name(), Rgba(Muted), Rgba(Hover),
             Button.name(), ButtonText.name(), ActionButton.name())
        .arg(ActionButtonText.name());
}
