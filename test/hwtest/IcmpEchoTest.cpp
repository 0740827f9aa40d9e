// The Ethernet test's echo, on this machine only: the loopback answers; a destination with no
// route and one whose packets vanish are made inside a network namespace of the test's own (a
// tun interface nobody reads swallows the echo), so nothing is ever sent off the machine. Where
// the machine allows no namespace (or no echo socket at all) the cases say so and are skipped.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hwtest/IcmpEcho.h"
#include "test/support/EchoSocket.h"

namespace {

using namespace std::chrono_literals;


TEST(IcmpEcho, ResultTexts)
{
    EXPECT_EQ(EchoResultText(EchoStatus::Success), "Success!");
    EXPECT_EQ(EchoResultText(EchoStatus::DestinationUnreachable), "Failed: Destination Unreachable");
    EXPECT_EQ(EchoResultText(EchoStatus::TimedOut), "Failed: Timed Out");
    EXPECT_EQ(EchoResultText(EchoStatus::Failed), "Failed");
}

TEST(IcmpEcho, TheLoopbackAnswers)
{
    if (!EchoSocketAllowed())
        GTEST_SKIP() << "neither a ping socket nor a raw socket is allowed here";
    EXPECT_EQ(SendEcho({127, 0, 0, 1}), EchoStatus::Success);
}

// In a fresh network namespace: the loopback up, a tun interface 10.77.0.1/24 up that nobody
// reads. Returns what went wrong, empty when it is set up.
std::string SetUpNamespace()
{
    if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return std::string("unshare: ") + std::strerror(errno);
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq lo{};
    std::strcpy(lo.ifr_name, "lo");
    lo.ifr_flags = IFF_UP;
    if (::ioctl(s, SIOCSIFFLAGS, &lo) != 0)
        return std::string("lo up: ") + std::strerror(errno);
    const int tun = ::open("/dev/net/tun", O_RDWR);
    if (tun < 0)
        return std::string("/dev/net/tun: ") + std::strerror(errno);
    ifreq t{};
    std::strcpy(t.ifr_name, "olvtest0");
    t.ifr_flags = IFF_TUN | IFF_NO_PI;
    if (::ioctl(tun, TUNSETIFF, &t) != 0)
        return std::string("TUNSETIFF: ") + std::strerror(errno);
    auto setAddress = [&](unsigned long request, uint32_t address) {
        ifreq a{};
        std::strcpy(a.ifr_name, "olvtest0");
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(address);
        std::memcpy(&a.ifr_addr, &in, sizeof in);
        return ::ioctl(s, request, &a) == 0;
    };
    if (!setAddress(SIOCSIFADDR, 0x0A4D0001) || !setAddress(SIOCSIFNETMASK, 0xFFFFFF00))
        return std::string("tun address: ") + std::strerror(errno);
    t.ifr_flags = IFF_UP;
    if (::ioctl(s, SIOCSIFFLAGS, &t) != 0)
        return std::string("tun up: ") + std::strerror(errno);
    return {}; // the tun stays open (and so present) until the child exits
}

TEST(IcmpEcho, UnreachableAndTimedOutInsideANamespace)
{
    if (!EchoSocketAllowed())
        GTEST_SKIP() << "neither a ping socket nor a raw socket is allowed here";
    // The namespace is the child's alone; it writes its findings to the pipe.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string report = SetUpNamespace();
        if (report.empty()) {
            const auto t0 = std::chrono::steady_clock::now();
            const EchoStatus swallowed = SendEcho({10, 77, 0, 2});
            const auto waited = std::chrono::steady_clock::now() - t0;
            const EchoStatus noRoute = SendEcho({10, 78, 0, 1});
            const EchoStatus loopback = SendEcho({127, 0, 0, 1});
            report = "ok " + EchoResultText(swallowed) + "|" + EchoResultText(noRoute) + "|" +
                     EchoResultText(loopback) + "|" +
                     std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
        } else {
            report = "skip " + report;
        }
        (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (report.rfind("skip ", 0) == 0)
        GTEST_SKIP() << "no network namespace here: " << report.substr(5);
    ASSERT_EQ(report.rfind("ok ", 0), 0u) << report;
    const std::string r = report.substr(3);
    const auto a = r.find('|'), b = r.find('|', a + 1), c = r.find('|', b + 1);
    EXPECT_EQ(r.substr(0, a), "Failed: Timed Out");
    EXPECT_EQ(r.substr(a + 1, b - a - 1), "Failed: Destination Unreachable");
    EXPECT_EQ(r.substr(b + 1, c - b - 1), "Success!");
    const int waitedMs = std::stoi(r.substr(c + 1));
    EXPECT_GE(waitedMs, 190) << "the time-out is 200 ms";
}

} // namespace
