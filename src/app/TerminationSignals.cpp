/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal. The C handler writes the signal's number as
 * one byte into a non-blocking socket pair, and a socket notifier on the read end wakes the event
 * loop. OnReadable then emits Received on the notifier's thread. The handler finds the write end
 * through the global g_writeFd, which the constructor sets and the destructor resets to -1.
 */
#include "app/TerminationSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end for the handler; -1 while no instance catches the signals.
std::atomic<int> g_writeFd{-1};

extern "C" void OnTerminationSignal(int signalNumber)
{
    // errno is restored because the handler can interrupt code that is about to check it.
    const int saved = errno;
    const int fd = g_writeFd.load(std::memory_order_acquire);
    if (fd >= 0) {
        const char byte = static_cast<char>(signalNumber);
        // Async-signal-safe; a full pipe means a signal is already waiting to be handled.
        (void)::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

CTerminationSignals::CTerminationSignals(QObject* parent) : QObject(parent)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return;
    m_fds = {fds[0], fds[1]};
    // Published before the handlers are installed, so a signal arriving right after installation
    // finds an open descriptor.
    g_writeFd.store(m_fds[1], std::memory_order_release);

    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kSignals)
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            return;

    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CTerminationSignals::OnReadable);
}

CTerminationSignals::~CTerminationSignals()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kSignals)
        ::sigaction(signalNumber, &action, nullptr);
    // Cleared only after the default actions are back, so no handler can be writing to the
    // descriptors once they close below.
    g_writeFd.store(-1, std::memory_order_release);
    delete m_notifier;
    for (int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}

void CTerminationSignals::OnReadable()
{
    char byte = 0;
    // The socket is non-blocking, so read fails once the socket is drained and the loop ends;
    // several queued signals each emit in turn.
    while (::read(m_fds[0], &byte, 1) == 1)
        emit Received(static_cast<unsigned char>(byte));
}
