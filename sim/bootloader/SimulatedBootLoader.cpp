/*
 * Runs a CBootLoaderModel behind a pseudo-terminal on a thread of its own. Start opens the
 * terminal pair and launches Serve, which polls the master side, feeds every received byte to the
 * model and writes back its replies, optionally paced to a baud rate. Edit lets other threads
 * change the model under the same mutex that Serve takes for each byte. Stop wakes the thread
 * through an eventfd, joins it and then closes the descriptors.
 */
#include "sim/bootloader/SimulatedBootLoader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

std::unique_ptr<CSimulatedBootLoader> CSimulatedBootLoader::Start(const SimulatedBootLoaderOptions& options,
                                                                  std::string& error)
{
    std::unique_ptr<CSimulatedBootLoader> loader(new CSimulatedBootLoader(options));
    // On failure the descriptors already opened are closed by the destructor's Stop.
    if (!loader->Open(error))
        return nullptr;
    // The thread starts only after Open succeeded, and the raw pointer stays valid because Stop
    // joins the thread before the object goes away.
    loader->m_thread = std::thread([l = loader.get()] { l->Serve(); });
    return loader;
}

CSimulatedBootLoader::CSimulatedBootLoader(const SimulatedBootLoaderOptions& options)
    : m_options(options), m_model(options.model)
{
}

CSimulatedBootLoader::~CSimulatedBootLoader()
{
    Stop();
}

bool CSimulatedBootLoader::Open(std::string& error)
{
    m_stop = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_stop < 0 || m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        error = std::string("pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        error = std::string("pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    m_slavePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        error = std::string("pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    // Raw from the start: no echo or line editing before the PC configures its side.
    termios tio{};
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    return true;
}

void CSimulatedBootLoader::Stop()
{
    // Writing to the eventfd wakes the poll in Serve, which returns on any event on it.
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        (void)!::write(m_stop, &one, sizeof one);
        m_thread.join();
    }
    for (int* fd : {&m_master, &m_slave, &m_stop}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void CSimulatedBootLoader::Edit(const std::function<void(CBootLoaderModel&)>& edit)
{
    std::lock_guard lock(m_mutex);
    edit(m_model);
}

void CSimulatedBootLoader::Serve()
{
    const bool paced = m_options.pacedBaud > 0;
    // One character time is bitsPerByte / baud seconds: 10 bits at 115200 baud is about 86.8 µs;
    // it is zero when not paced.
    const auto charTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(paced ? static_cast<double>(m_options.bitsPerByte) / m_options.pacedBaud : 0));
    // When the line in each direction is next free.
    Clock::time_point rxFree{}, txFree{};
    uint8_t buffer[4096];
    for (;;) {
        pollfd fds[2] = {{m_stop, POLLIN, 0}, {m_master, POLLIN, 0}};
        // An interrupted poll leaves revents at their initial zero, so the loop simply polls
        // again.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        if (!(fds[1].revents & POLLIN))
            continue;
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        // A failed or empty read is retried through the next poll.
        if (n <= 0)
            continue;
        const auto seen = Clock::now();
        for (ssize_t i = 0; i < n; ++i) {
            // The byte has fully arrived one character time after the line was free for it.
            rxFree = std::max(rxFree, seen) + charTime;
            std::vector<uint8_t> reply;
            {
                std::lock_guard lock(m_mutex);
                reply = m_model.Receive(buffer[i]);
            }
            // Every byte is counted, whether it was answered or not.
            m_received.fetch_add(1);
            if (reply.empty())
                continue;
            if (paced) {
                // A reply starts once the byte that caused it has arrived and the previous reply
                // has left, and takes one character time per byte; the sleep happens outside the
                // lock, so Edit is not held up.
                txFree = std::max(txFree, rxFree) + charTime * static_cast<int64_t>(reply.size());
                std::this_thread::sleep_until(txFree);
            }
            Reply(reply);
        }
    }
}

void CSimulatedBootLoader::Reply(const std::vector<uint8_t>& reply)
{
    // Writes the whole reply, waiting up to 100 ms at a time for room when the master is full; on
    // any other error it gives up and m_sent is not updated.
    std::size_t done = 0;
    while (done < reply.size()) {
        const ssize_t n = ::write(m_master, reply.data() + done, reply.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
    m_sent.fetch_add(reply.size());
}

std::unique_ptr<CSimulatedBootLoader> StartSimulatedBootLoader(uint16_t productId, std::string& slavePath,
                                                               std::string& error)
{
    SimulatedBootLoaderOptions options;
    options.model.productId = productId;
    auto loader = CSimulatedBootLoader::Start(options, error);
    // slavePath is set only when the loader started; otherwise error holds the reason.
    if (loader)
        slavePath = loader->DevicePath();
    return loader;
}
