/*
 * Tests the serial port class against a pseudo-terminal pair: setting several rates and parities,
 * moving bytes both ways without blocking, and refusing a second open of a node already in use.
 * Each test makes its own pair, so the port under test opens the slave side while the test reads
 * and writes the master side directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "links/SerialPort.h"

namespace {

// A pseudo-terminal pair: the test holds the master, the port under test opens the slave.
struct Pty {
    int master = -1;
    std::string slave;
    Pty()
    {
        // O_NOCTTY keeps the new master from becoming the test process's controlling terminal.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        // grantpt and unlockpt must run before the slave can be opened; ptsname returns a static
        // buffer, so the path is copied into the string at once.
        slave = ptsname(master);
    }
    ~Pty() { close(master); }
};

TEST(SerialPort, ConfiguresEveryRateAndParityOnAPseudoTerminal)
{
    Pty pty;
    CSerialPort port;
    ASSERT_TRUE(port.Open(pty.slave)) << strerror(errno);
    const SerialSettings rows[] = {
        {115200, SerialParity::None}, {9600, SerialParity::Even}, {14400, SerialParity::Odd},
        {19200, SerialParity::None}, {38400, SerialParity::Even},
    };
    for (const auto& s : rows)
        EXPECT_TRUE(port.Configure(s)) << s.baud << " " << strerror(errno);
    EXPECT_TRUE(port.SetRts(true)) << "no modem lines on a pty is not a failure";
    EXPECT_TRUE(port.Purge());
}

TEST(SerialPort, MovesBytesBothWaysWithoutBlocking)
{
    Pty pty;
    CSerialPort port;
    ASSERT_TRUE(port.Open(pty.slave));
    ASSERT_TRUE(port.Configure({}));
    uint8_t buf[16];
    EXPECT_EQ(port.Read(buf), 0) << "nothing waiting reads as 0, not an error";

    const uint8_t frame[] = {0x15, 0xEA, 0x00, 0x00};
    ASSERT_EQ(port.Write(frame), 4);
    uint8_t got[4];
    ASSERT_EQ(read(pty.master, got, 4), 4);
    EXPECT_EQ(0, memcmp(got, frame, 4));

    const uint8_t answer[] = {0x0A, 0x0D, 0x00}; // raw mode keeps CR and LF as they are
    ASSERT_EQ(write(pty.master, answer, 3), 3);
    // The 20 ms pause gives the pty time to pass the bytes to the slave side, because the port's
    // read returns at once with whatever is waiting.
    usleep(20000);
    ASSERT_EQ(port.Read(buf), 3);
    EXPECT_EQ(0, memcmp(buf, answer, 3));
}

TEST(SerialPort, SecondOpenOfTheSamePortIsRefused)
{
    Pty pty;
    CSerialPort first, second;
    ASSERT_TRUE(first.Open(pty.slave));
    EXPECT_FALSE(second.Open(pty.slave));
    EXPECT_EQ(errno, EBUSY);
    first.Close();
    // The refusal lasts only while the first port holds the node; once it closes, the same second
    // object opens it.
    EXPECT_TRUE(second.Open(pty.slave));
}

} // namespace
