/*
 * Turns SIGINT and SIGTERM into a Qt signal through a pipe: the handler writes a byte, the
 * notifier wakes the event loop, and Read empties the pipe before emitting Interrupted.
 */
#include "CliInterrupt.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int signo)
{
    // Back to the default: a second Ctrl+C is not ignored while the first is handled.
    std::signal(signo, SIG_DFL);
    // write() may be called inside a signal handler; most Qt and library calls may not.
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

} // namespace

TCliInterrupt::TCliInterrupt(QObject* parent) : QObject(parent)
{
    // Non-blocking, so Read's loop ends once the pipe is empty instead of hanging the event loop.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    FNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TCliInterrupt::Read);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

TCliInterrupt::~TCliInterrupt()
{
    // The handlers go first, so that no signal writes to a closed descriptor.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    delete FNotifier;
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TCliInterrupt::Read()
{
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    emit Interrupted();
}
