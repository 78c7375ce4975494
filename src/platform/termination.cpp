/*
 * Turns SIGTERM, SIGINT and SIGHUP into an ordinary quit of the Qt event loop. The handler only
 * writes a byte to a pipe, and a socket notifier on the pipe's read end runs the quit on the event
 * thread.
 */
#include "platform/termination.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace {

// A signal handler may do next to nothing: it only wakes the event loop through this pipe.
int wake_pipe[2] = {-1, -1};

void on_termination_signal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_pipe[1], &byte, 1);
}

} // namespace

void quit_on_termination_signals(QCoreApplication& app)
{
    // O_NONBLOCK keeps the handler's write from blocking on a full pipe, and lets the drain loop
    // stop once the pipe is empty.
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(wake_pipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char drained[16];
        // Every pending byte is read, so several signals still end in one quit and the notifier
        // does not fire again for stale data.
        while (::read(wake_pipe[0], drained, sizeof drained) > 0) {
        }
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupted instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
