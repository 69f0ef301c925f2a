// The captions a form cuts: every label and button, on every page of its tab
// widgets, whose size hint does not fit the room the form gives it.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

inline QStringList CutCaptionsShown(QWidget* root)
{
    QStringList cut;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root))
            continue;
        auto* label = qobject_cast<QLabel*>(w);
        auto* button = qobject_cast<QAbstractButton*>(w);
        if ((!label || label->text().isEmpty()) && (!button || button->text().isEmpty()))
            continue;
        QSize need = w->sizeHint();
        // A wrapping label needs only the height its width asks for.
        if (label && label->wordWrap())
            need = QSize(0, label->heightForWidth(w->width()));
        if (w->width() < need.width() || w->height() < need.height())
            cut.append(QStringLiteral("%1 \"%2\": %3x%4 for %5x%6")
                           .arg(w->objectName(), label ? label->text() : button->text())
                           .arg(w->width())
                           .arg(w->height())
                           .arg(need.width())
                           .arg(need.height()));
    }
    return cut;
}

inline QStringList CutCaptions(QWidget* root)
{
    QStringList cut;
    const QList<QTabWidget*> tabs = root->findChildren<QTabWidget*>();
    if (tabs.isEmpty()) {
        QApplication::processEvents();
        return CutCaptionsShown(root);
    }
    for (QTabWidget* tab : tabs) {
        for (int i = 0; i < tab->count(); ++i) {
            tab->setCurrentIndex(i);
            if (root->layout())
                root->layout()->activate();
            QApplication::processEvents();
            cut.append(CutCaptionsShown(root));
        }
    }
    cut.removeDuplicates();
    return cut;
}
