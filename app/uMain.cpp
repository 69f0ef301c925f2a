#include "uMain.h"

#include "KTCommandLine.h"
#include "KTInstanceResponder.h"
#include "KTSettings.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), FInstanceResponder(new TKTInstanceResponder(this))
{
    setObjectName(QStringLiteral("frmMain"));
    TKTSettings* settings = GetSettings();
    setWindowTitle(settings->GetSettingString(QStringLiteral("App.Name")) + QLatin1Char(' ') +
                   settings->GetSettingString(QStringLiteral("App.Ver")));
    resize(900, 640);

    auto* placeholder = new QLabel(tr("Welcome"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);

    // The post-load initialisation runs from the first pass of the event loop.
    QTimer::singleShot(0, this, &TfrmMain::InitPost);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::InitPost()
{
    FInstanceResponder->InitPostDone();
    const QString document = TKTCommandLine(QCoreApplication::arguments().mid(1)).DocumentArgument();
    if (!document.isEmpty())
        FInstanceResponder->PostCmdParam(document);
}
