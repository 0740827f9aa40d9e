// The PC side of the simulated HID device: the declaration datagram and the transport's
// handling of a peer that misbehaves or goes away.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "links/HidSocketTransport.h"

namespace {

// A declaration with every field set, so a round trip checks strings, ids and both report lengths;
// the two lengths differ (2042 and 2050), so swapped fields would show.
HidDeviceInfo SampleInfo()
{
    HidDeviceInfo info;
    info.product = "Olvane Controller";
    info.manufacturer = "QEL";
    info.serialNumber = "OLM2304270117";
    info.vendorId = 0x1FC9;
    info.productId = 0x8002;
    info.version = 0x0203;
    info.inputReportLength = 2042;
    info.outputReportLength = 2050;
    return info;
}

// A transport whose board end the test holds.
struct Pair {
    // The test's end of the socket pair. It stays -1 when socketpair fails, and then pc stays null
    // too, so each test stops at ASSERT_TRUE(p.pc).
    int board = -1;
    std::unique_ptr<CHidSocketTransport> pc;
    Pair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
            return;
        board = fds[1];
        // The connector hands out the socket once and fails with ENODEV after that. A transport
        // that connected again, for Open after ReadProperties, would therefore fail instead of
        // reusing its first connection. SOCK_SEQPACKET keeps each send as one datagram, which the
        // report tests rely on.
        pc = std::make_unique<CHidSocketTransport>([fd = fds[0], used = false]() mutable {
            if (used) {
                errno = ENODEV;
                return -1;
            }
            used = true;
            return fd;
        });
    }
    ~Pair()
    {
        if (board >= 0)
            ::close(board);
    }
    // One call is one datagram on the sequenced-packet socket; the send result is ignored.
    void BoardSends(const std::vector<uint8_t>& datagram) { ::send(board, datagram.data(), datagram.size(), 0); }
};

} // namespace

TEST(HidSocketTransport, DeclarationRoundTripsAndStartsWithItsMagic)
{
    const std::vector<uint8_t> bytes = EncodeHidDeclaration(SampleInfo());
    ASSERT_GE(bytes.size(), kHidDeclarationFixedSize);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OHID");
    // The input report length is stored low byte first at offsets 12 and 13: 2042 is 0x07FA, so
    // byte 12 is 0xFA and byte 13 is 0x07.
    EXPECT_EQ(bytes[12] | bytes[13] << 8, 2042);
    HidDeviceInfo back;
    ASSERT_TRUE(DecodeHidDeclaration(bytes, back));
    EXPECT_EQ(back.product, "Olvane Controller");
    EXPECT_EQ(back.serialNumber, "OLM2304270117");
    EXPECT_EQ(back.vendorId, 0x1FC9);
    EXPECT_EQ(back.outputReportLength, 2050);
}

TEST(HidSocketTransport, MalformedDeclarationsAreRefused)
{
    const std::vector<uint8_t> good = EncodeHidDeclaration(SampleInfo());
    std::vector<std::vector<uint8_t>> rows;
    rows.emplace_back(good.begin(), good.begin() + kHidDeclarationFixedSize - 1); // short
    rows.push_back(good);
    rows.back()[0] = 'X'; // magic
    rows.push_back(good);
    rows.back()[4] = 2; // version
    rows.push_back(good);
    // The byte right after the fixed part is set to 200, so the product string claims more bytes
    // than the datagram holds.
    rows.back()[kHidDeclarationFixedSize] = 200; // product string runs past the end
    rows.push_back(good);
    rows.back().push_back(0); // trailing byte
    rows.emplace_back(good.begin(), good.end() - 1); // serial number cut short
    // Each row breaks one rule. Decoding must refuse it and leave the target untouched, which the
    // "unchanged" product checks.
    for (const auto& row : rows) {
        HidDeviceInfo info = SampleInfo();
        info.product = "unchanged";
        EXPECT_FALSE(DecodeHidDeclaration(row, info));
        EXPECT_EQ(info.product, "unchanged");
    }
}

TEST(HidSocketTransport, OpensOnTheDeclarationAndReadsWholeReports)
{
    Pair p;
    ASSERT_TRUE(p.pc);
    p.BoardSends(EncodeHidDeclaration(SampleInfo()));
    HidDeviceInfo info;
    ASSERT_TRUE(p.pc->ReadProperties(info));
    ASSERT_TRUE(p.pc->Open()) << "the same connection serves the data";
    EXPECT_EQ(info.inputReportLength, 2042);

    std::vector<uint8_t> report(2042);
    // ReadReport returns 0 rather than blocking when no datagram is waiting.
    EXPECT_EQ(p.pc->ReadReport(report), 0) << "nothing waiting";
    p.BoardSends(std::vector<uint8_t>(2042, 1));
    EXPECT_EQ(p.pc->ReadReport(report), 2042);
    // A 3000-byte datagram is larger than the 2042-byte buffer, so it is refused with EMSGSIZE
    // rather than cut short.
    p.BoardSends(std::vector<uint8_t>(3000, 1));
    EXPECT_EQ(p.pc->ReadReport(report), -1);
    EXPECT_EQ(errno, EMSGSIZE);

    const std::vector<uint8_t> out(2050, 2);
    EXPECT_EQ(p.pc->WriteReport(out), 2050);
    std::vector<uint8_t> got(4096);
    // The board end receives exactly one 2050-byte datagram, so each report goes out as a single
    // message.
    EXPECT_EQ(::recv(p.board, got.data(), got.size(), 0), 2050);

    ::close(p.board);
    // Cleared so the Pair destructor does not close this descriptor a second time.
    p.board = -1;
    // With the peer closed, both reading and writing fail with ENODEV.
    EXPECT_EQ(p.pc->ReadReport(report), -1);
    EXPECT_EQ(errno, ENODEV) << "the board went away";
    EXPECT_EQ(p.pc->WriteReport(out), -1);
    EXPECT_EQ(errno, ENODEV);
}

TEST(HidSocketTransport, APeerThatDeclaresNothingUsableIsNotOpened)
{
    Pair p;
    ASSERT_TRUE(p.pc);
    // Four bytes is shorter than the fixed declaration, so Open fails with EPROTO and leaves no
    // descriptor behind.
    p.BoardSends({'n', 'o', 'p', 'e'});
    EXPECT_FALSE(p.pc->Open());
    EXPECT_EQ(errno, EPROTO);
    EXPECT_EQ(p.pc->Fd(), -1);
}

TEST(HidSocketTransport, DeviceNamesAndMissingSockets)
{
    // Only names with the unix: prefix and a non-empty path give a transport. Nothing connects
    // until ReadProperties, which is where a missing socket file shows as ENOENT.
    EXPECT_TRUE(CHidSocketTransport::FromDeviceName("unix:/tmp/board.sock"));
    EXPECT_FALSE(CHidSocketTransport::FromDeviceName("unix:"));
    EXPECT_FALSE(CHidSocketTransport::FromDeviceName("/dev/hidraw0"));
    auto t = CHidSocketTransport::FromDeviceName("unix:/nonexistent/olvane-test.sock");
    ASSERT_TRUE(t);
    HidDeviceInfo info;
    EXPECT_FALSE(t->ReadProperties(info));
    EXPECT_EQ(errno, ENOENT);
}
