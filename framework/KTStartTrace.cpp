#include "KTStartTrace.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {

// Watches every window: a widget's window may be made anew on the way to the
// screen (a web view changes its surface), so its first one is not the one
// that gets exposed.
class TFirstExposeWatch : public QObject
{
public:
    explicit TFirstExposeWatch(QWidget* widget) : QObject(widget), FWidget(widget)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && watched == FWidget->windowHandle() &&
            FWidget->windowHandle()->isExposed()) {
            KTStartTrace::Mark(QStringLiteral("mapped"));
            qApp->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* FWidget;
};

} // namespace

namespace KTStartTrace {

bool IsActive()
{
    static const bool active = qEnvironmentVariableIsSet("TUNEWELL_START_TRACE");
    return active;
}

void Mark(const QString& event)
{
    if (!IsActive())
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(stderr, "tunewell-start %s %lld\n", event.toUtf8().constData(),
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stderr);
}

void MarkFirstExpose(QWidget* window)
{
    if (IsActive() && window)
        new TFirstExposeWatch(window);
}

} // namespace KTStartTrace
