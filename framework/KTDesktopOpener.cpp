#include "KTDesktopOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace {

// A failure is the opener's own answer; a program it runs in the foreground
// may end much later with an exit code of its own, which says nothing about opening.
constexpr qint64 kOpenerAnswerMs = 20000;

const char* const kSchemes[] = {"file", "http", "https"};

} // namespace

TKTDesktopOpener* TKTDesktopOpener::FInstance = nullptr;

TKTDesktopOpener::TKTDesktopOpener(const QString& opener, QObject* parent) : QObject(parent), FOpener(opener)
{
}

QHash<QUrl, std::function<void()>>& TKTDesktopOpener::Pending()
{
    static QHash<QUrl, std::function<void()>> pending;
    return pending;
}

void TKTDesktopOpener::Install()
{
    if (FInstance)
        return;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return; // Qt's own search (a browser named in the environment) is all there is
    // Never destroyed: the start-up reads its switches with an application object
    // of its own, and an opener it runs (a browser in the foreground) outlives the window.
    FInstance = new TKTDesktopOpener(opener, nullptr);
    for (const char* scheme : kSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), FInstance, "Open");
}

// Installed as the application starts, so that a handler set later (a test's) takes precedence.
static void InstallDesktopOpener()
{
    TKTDesktopOpener::Install();
}
Q_COREAPP_STARTUP_FUNCTION(InstallDesktopOpener)

void TKTDesktopOpener::ExpectFailure(const QUrl& url, std::function<void()> onFailure)
{
    if (onFailure)
        Pending().insert(url, std::move(onFailure));
}

void TKTDesktopOpener::Forget(const QUrl& url)
{
    Pending().remove(url);
}

void TKTDesktopOpener::Open(const QUrl& url)
{
    const std::function<void()> onFailure = Pending().take(url);
    auto* process = new QProcess(this);
    process->setProgram(FOpener);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    // Nobody reads what it prints, and a program it starts must not die of a closed pipe.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    const auto fail = [onFailure, since] {
        if (onFailure && since->elapsed() < kOpenerAnswerMs)
            onFailure();
    };
    connect(process, &QProcess::finished, this, [process, fail](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            fail();
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [process, fail](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            fail();
            process->deleteLater();
        }
    });
    process->start();
}
