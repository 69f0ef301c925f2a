/*
 * The constructor builds both menus from QAction objects the window already has, so a change to an
 * action's text, check mark or enabled state shows wherever it is listed. The window owns the
 * menus and the icon; this object only keeps pointers. Two of the handlers capture this object, so
 * it must stay at its address while the menus can open.
 */
#include "TrayMenus.h"

#include "ui_MainWindow.h"

#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>

TTrayMenus::TTrayMenus(QMainWindow& window, Ui::TfrmMain& ui, const QIcon& icon)
{
    // The system menu: the window manager offers none of ours, so it opens
    // from a right click on the menu bar.
    pmSysIcon = new QMenu(&window);
    pmSysIcon->setObjectName(QStringLiteral("pmSysIcon"));
    miSkins = pmSysIcon->addMenu(QStringLiteral("Skins"));
    miSkins->setObjectName(QStringLiteral("miSkins"));
    // Filled at each opening to follow the current skin list. clear() deletes only actions the
    // submenu owns, so the borrowed ones survive.
    QObject::connect(miSkins, &QMenu::aboutToShow, miSkins, [this, &ui] {
        // The same skin entries as the View menu's, with their check marks.
        miSkins->clear();
        miSkins->addActions(ui.miChangeSkin->actions());
    });
    pmSysIcon->addActions({ui.actAlwaysOnTop, ui.actUpdate, ui.actHome, ui.actHelp, ui.actAbout});
    // Without this policy customContextMenuRequested is not emitted.
    ui.spSkinMainMenu->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        ui.spSkinMainMenu, &QWidget::customContextMenuRequested, pmSysIcon,
        [this, &ui](const QPoint& pos) { pmSysIcon->popup(ui.spSkinMainMenu->mapToGlobal(pos)); });

    spsknpmnTrayIcon = new QMenu(&window);
    spsknpmnTrayIcon->setObjectName(QStringLiteral("spsknpmnTrayIcon"));
    spsknpmnTrayIcon->addActions({ui.actOpen, ui.actOption});
    miRepeatMode = spsknpmnTrayIcon->addMenu(QStringLiteral("&Repeat Mode"));
    miRepeatMode->setObjectName(QStringLiteral("miRepeatMode"));
    miRepeatMode->addActions({ui.actRepeatOff, ui.actRepeatOne, ui.actRepeatAll});
    // Hides the submenu's entry only; its three actions stay usable elsewhere.
    miRepeatMode->menuAction()->setVisible(false);
    spsknpmnTrayIcon->addSeparator();
    spsknpmnTrayIcon->addActions({ui.actPauseAll, ui.actResumeAll});
    spsknpmnTrayIcon->addSeparator();
    spsknpmnTrayIcon->addActions({ui.actHome, ui.actUpdate, ui.actHelp, ui.actAbout});
    spsknpmnTrayIcon->addSeparator();
    spsknpmnTrayIcon->addAction(ui.actExit);

    spTrayIcon = new QSystemTrayIcon(icon, &window);
    spTrayIcon->setObjectName(QStringLiteral("spTrayIcon"));
    // The icon does not take ownership of the menu.
    spTrayIcon->setContextMenu(spsknpmnTrayIcon);
    spTrayIcon->setToolTip(QStringLiteral("{AppName}"));
    QObject::connect(spTrayIcon, &QSystemTrayIcon::activated, spTrayIcon,
                     [&ui](QSystemTrayIcon::ActivationReason reason) {
                         // A right click arrives as Context and is left to the menu.
                         if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                             ui.actOpen->trigger();
                     });
    spTrayIcon->show();
}

void TTrayMenus::Notify(const QString& title, const QString& text, bool failed)
{
    // Where messages are unsupported, the notification is dropped silently.
    if (spTrayIcon && QSystemTrayIcon::supportsMessages())
        spTrayIcon->showMessage(title, text,
                                failed ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}
