/*
 * Drives CSTDevice over an IDfuTransport. Once SetDevicePath and Open succeed, BuildMemoryMap
 * walks the configuration descriptor, parses each interface string as a memory map and takes the
 * transfer size from the DFU functional descriptor. The simulated boot loader covers the full
 * path, through to a download that ends with the device closing. A fake transport serves hand-made
 * descriptors to show where the walk stops.
 */
#include <gtest/gtest.h>

#include <map>

#include "firmware/STDevice.h"
#include "sim/dfu/SimDfuDevice.h"

namespace {

// Descriptors as a test writes them, to show how the walk treats broken ones.
class CFakeTransport final : public IDfuTransport {
public:
    std::vector<uint8_t> config;
    std::map<uint8_t, std::string> strings;

    bool Open(const std::string&) override { return true; }
    void Close() override {}
    // Serves a fixed device descriptor for type 1, the config for type 2, and known strings for
    // type 3, each string as length 2 + 2 per character with a zero after every char. Other
    // requests return -1. The copy stops at out's size, as a short control read would.
    int GetDescriptor(uint8_t type, uint8_t index, uint16_t, std::span<uint8_t> out) override
    {
        std::vector<uint8_t> d;
        if (type == 1)
            d = {18, 1, 0, 2, 0, 0, 0, 64, 0x83, 0x04, 0x11, 0xDF, 0, 0x22, 1, 2, 3, 1};
        else if (type == 2)
            d = config;
        else if (type == 3 && strings.count(index)) {
            d = {static_cast<uint8_t>(2 + 2 * strings[index].size()), 3};
            for (char c : strings[index])
                d.insert(d.end(), {static_cast<uint8_t>(c), 0});
        } else
            return -1;
        const std::size_t n = std::min(d.size(), out.size());
        std::copy_n(d.begin(), n, out.begin());
        return static_cast<int>(n);
    }
    bool SetAlternateSetting(uint16_t, uint8_t) override { return true; }
    // No class request succeeds, so these tests reach only what the descriptors alone can give.
    int ClassRequest(bool, uint8_t, uint16_t, uint16_t, std::span<uint8_t>) override { return -1; }
    std::string LastError() const override { return "fake"; }
};

// Prepends a 9-byte configuration header, then stores the total length little-endian in bytes 2
// and 3. For example, one 9-byte interface makes a total of 18, stored as 18, 0.
std::vector<uint8_t> Config(std::vector<std::vector<uint8_t>> descriptors)
{
    std::vector<uint8_t> out = {9, 2, 0, 0, 1, 1, 0, 0xC0, 50};
    for (const auto& d : descriptors)
        out.insert(out.end(), d.begin(), d.end());
    out[2] = static_cast<uint8_t>(out.size());
    out[3] = static_cast<uint8_t>(out.size() >> 8);
    return out;
}

std::vector<uint8_t> Interface(uint8_t alternate, uint8_t string)
{
    // An interface descriptor with the alternate setting at byte 3, class 0xFE, subclass 1 and
    // protocol 2. The string index comes last, and an index of 0 names no string.
    return {9, 4, 0, alternate, 0, 0xFE, 1, 2, string};
}

std::vector<uint8_t> Functional(uint16_t transferSize, uint8_t length = 9)
{
    // Builds the functional descriptor with wTransferSize little-endian at bytes 5 and 6. The
    // length argument sets byte 0, and resize then pads with zeros or cuts, so Functional(1024,
    // 10) gives ten bytes.
    std::vector<uint8_t> d = {length,
                              0x21,
                              0x0B,
                              0xFF,
                              0,
                              static_cast<uint8_t>(transferSize),
                              static_cast<uint8_t>(transferSize >> 8),
                              0x1A,
                              0x01};
    d.resize(length, 0);
    return d;
}

} // namespace

TEST(STDevice, OpensTheSimulatedBootLoaderAndReadsItsMap)
{
    CSimDfuDevice sim;
    CSTDevice device(sim);
    EXPECT_FALSE(device.Open()); // no path
    device.SetDevicePath(CSimDfuDevice::kPath);
    ASSERT_TRUE(device.Open());
    ASSERT_TRUE(device.BuildMemoryMap());
    EXPECT_EQ(device.TransferSize(), 2048);
    const auto& map = device.MemoryMap();
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map[0].m_name, "Internal Flash");
    EXPECT_EQ(map[0].m_sectors.size(), 12u);
    EXPECT_EQ(map[1].m_alternateSetting, 1);
    EXPECT_EQ(map[1].m_name, "Option Bytes");
    EXPECT_EQ(map[3].m_name, "Device Feature");

    // A boot loader that starts the application is closed: it is about to leave the bus.
    std::vector<uint8_t> block(16, 0x5A);
    uint8_t setAddress[] = {0x21, 0x00, 0x00, 0x00, 0x08};
    DFU_STATUS status;
    // The payload is the DfuSe set-address command 0x21 followed by 0x08000000 little-endian.
    // GetStatus is polled through DNBUSY until DNLOAD_IDLE.
    ASSERT_TRUE(device.ControlRequest(false, DFU_DNLOAD, 0, setAddress));
    ASSERT_TRUE(device.GetStatus(status));
    EXPECT_EQ(status.m_state, DFU_STATE_DNBUSY);
    while (status.m_state == DFU_STATE_DNBUSY)
        ASSERT_TRUE(device.GetStatus(status));
    EXPECT_EQ(status.m_state, DFU_STATE_DNLOAD_IDLE);
    // A zero-length download sends the simulation to MANIFEST.
    ASSERT_TRUE(device.ControlRequest(false, DFU_DNLOAD, 0, {}));
    ASSERT_TRUE(device.GetStatus(status));
    EXPECT_EQ(status.m_state, DFU_STATE_MANIFEST);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.GetStatus(status));
}

TEST(STDevice, DescriptorWalk)
{
    const std::string flash = "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg";
    const struct {
        const char* what;
        std::vector<uint8_t> config;
        std::map<uint8_t, std::string> strings;
        bool built;
        uint16_t transferSize;
        std::vector<std::size_t> sectorsPerMemory;
    } rows[] = {
        {"two alternates",
         Config({Interface(0, 4), Interface(1, 5), Functional(1024)}),
         {{4, flash}, {5, "@Option Bytes  /0x1FFFC000/01*016 e"}},
         true,
         1024,
         {12, 1}},
        {"functional descriptor of 10 bytes is not taken",
         Config({Interface(0, 4), Functional(1024, 10)}),
         {{4, flash}},
         true,
         0,
         {12}},
        {"configuration descriptor inside the walk",
         Config({Interface(0, 4), {9, 2, 0, 0, 1, 1, 0, 0, 0}}),
         {{4, flash}},
         false,
         0,
         {}},
        {"descriptor of length 0", Config({Interface(0, 4), {0, 0x21}}), {{4, flash}}, false, 0, {}},
        {"descriptor running past the end",
         Config({Interface(0, 4), {40, 0x21, 0}}),
         {{4, flash}},
         false,
         0,
         {}},
        {"no interface string", Config({Interface(0, 0), Functional(2048)}), {}, false, 2048, {}},
        {"string without @",
         Config({Interface(0, 4), Functional(2048)}),
         {{4, "Internal Flash"}},
         false,
         2048,
         {}},
        {"bad group keeps the sectors before it",
         Config({Interface(0, 4), Interface(1, 5), Functional(2048)}),
         {{4, "@Flash/0x08000000/02*001Ka,01*016Xg"}, {5, flash}},
         false,
         2048,
         {2}},
    };
    for (const auto& row : rows) {
        CFakeTransport transport;
        transport.config = row.config;
        transport.strings = row.strings;
        CSTDevice device(transport);
        device.SetDevicePath("fake");
        // The fake Open always succeeds, so each row tests only BuildMemoryMap.
        ASSERT_TRUE(device.Open()) << row.what;
        // A nested, zero-length or overrunning descriptor fails the build. A missing string, or
        // one without @, fails too, but a transfer size read earlier still holds. A bad group
        // keeps the first memory's two sectors and adds no later memory.
        EXPECT_EQ(device.BuildMemoryMap(), row.built) << row.what;
        EXPECT_EQ(device.TransferSize(), row.transferSize) << row.what;
        std::vector<std::size_t> sectors;
        for (const DFU_MAP& map : device.MemoryMap())
            sectors.push_back(map.m_sectors.size());
        EXPECT_EQ(sectors, row.sectorsPerMemory) << row.what;
    }
}
