// A person's click on an element of a web view's page: the mouse pressed and
// released on the widget that renders the page, at the element's centre, as
// opposed to a script's element.click().
#pragma once

#include <QPoint>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

inline bool ClickElement(QWebEngineView* view, const QString& selector)
{
    QString literal = selector;
    literal.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""));
    const QString script = QStringLiteral("(function () { var e = document.querySelector(\"%1\");"
                                          " if (!e) return [];"
                                          " e.scrollIntoView({block: 'center'});"
                                          " var r = e.getBoundingClientRect();"
                                          " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                               .arg(literal);
    QVariantList centre;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        centre = v.toList();
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000) || centre.size() != 2)
        return false;
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    const double zoom = view->zoomFactor();
    const QPoint at(qRound(centre[0].toDouble() * zoom), qRound(centre[1].toDouble() * zoom));
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}
