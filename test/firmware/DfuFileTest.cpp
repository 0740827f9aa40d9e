/*
 * Tests the DfuSe file reader. Each test builds a file with the DfuTestFiles helpers, writes it to
 * a scratch directory and reads it through ReadDfuImage. It then compares the parsed prefix,
 * target, element and suffix fields, or the error text. The global operator new below records the
 * largest single allocation, and the fault loop resets that counter before each read, so a
 * corrupted size cannot go unnoticed if it drives a large buffer. The DfuFilePeers tests run the
 * external dfuse-pack and dfu-suffix tools and check that their output reads back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <sstream>

#include "firmware/DfuFile.h"
#include "firmware/FirmwareLoad.h"
#include "test/firmware/DfuTestFiles.h"

using namespace dfutest;

// The largest single allocation of this test program, so a test can show that sizes read from
// a file are checked before any buffer is sized from them.
namespace {
std::atomic<std::size_t> g_largestAllocation{0};
}

void* operator new(std::size_t size)
{
    std::size_t largest = g_largestAllocation.load();
    // compare_exchange_weak reloads largest when it fails, so the loop ends once the store
    // succeeds or another thread has already recorded a size at least this large.
    while (size > largest && !g_largestAllocation.compare_exchange_weak(largest, size)) {
    }
    // Asking malloc for 1 byte when size is 0 keeps a zero-size new from returning null, which
    // would throw here.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// The pair above and below is malloc/free throughout; the warning sees only half of it.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Both delete forms call free, because this new takes its memory from malloc.
void operator delete(void* p) noexcept
{
    std::free(p);
}
// The sized form ignores the size and frees the same way.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// Reads the file the way every loader does; the error text, or "" on success.
std::string ReadError(const ScratchDir& dir, const std::vector<uint8_t>& bytes, DFU_IMAGE* image = nullptr)
{
    DFU_IMAGE local;
    std::string error;
    // Without an image argument the parsed result goes into a local and is dropped, so callers
    // that only check the error text can omit it.
    ReadDfuImage(dir.Write("f.dfu", bytes), image ? *image : local, error);
    return error;
}

std::vector<Target> OneElement(uint32_t size = 40)
{
    // One target named "ST..." holding one element at 0x08000000 with size bytes of value 1 (40 by
    // default).
    return {Target{.name = "ST...", .elements = {{0x08000000, Bytes(size, 1)}}}};
}

} // namespace

TEST(DfuFile, ReadsPrefixTargetsElementsAndSuffix)
{
    ScratchDir dir;
    const std::string longName(255, 'N');
    const std::string name251(251, 'M');
    // The four targets cover an unnamed target with two elements, bTargetNamed 2 with a
    // 251-character name, an offset and an empty element, a 255-character name with no elements,
    // and bTargetNamed 7.
    std::vector<Target> targets = {
        Target{
            .alternate = 0, .named = 0, .elements = {{0x08000000, Bytes(300, 1)}, {0x08004000, Bytes(5, 2)}}},
        Target{.alternate = 1, .named = 2, .name = name251, .offset = 0x00010000, .elements = {{0x1000, {}}}},
        Target{.alternate = 2, .named = 1, .name = longName, .elements = {}},
        Target{.alternate = 3, .named = 7, .name = "Directory", .elements = {{0x20, Bytes(3, 4)}}},
    };
    DFU_IMAGE image;
    // WithSuffix sets the vendor, product and device version that are checked next.
    ASSERT_EQ(ReadError(dir, WithSuffix(Image(targets), 0x0483, 0xDF11, 0x2200), &image), "");
    EXPECT_EQ(image.m_vendorId, 0x0483);
    EXPECT_EQ(image.m_productId, 0xDF11);
    EXPECT_EQ(image.m_deviceVersion, 0x2200);
    ASSERT_EQ(image.m_targets.size(), targets.size());
    for (std::size_t t = 0; t < targets.size(); ++t) {
        SCOPED_TRACE(t);
        const DFU_TARGET& got = image.m_targets[t];
        EXPECT_EQ(got.m_alternateSetting, targets[t].alternate);
        EXPECT_EQ(got.m_targetNamed, targets[t].named);
        ASSERT_EQ(got.m_elements.size(), targets[t].elements.size());
        for (std::size_t e = 0; e < got.m_elements.size(); ++e) {
            EXPECT_EQ(got.m_elements[e].m_address, targets[t].elements[e].address);
            EXPECT_EQ(got.m_elements[e].m_size, targets[t].elements[e].data.size());
            EXPECT_EQ(got.m_elements[e].m_data, targets[t].elements[e].data);
        }
    }
    EXPECT_EQ(image.m_targets[0].m_name, ""); // unnamed: the name field is not read
    // bTargetNamed 2: 251 name characters, then the address offset, which is not part of the name.
    EXPECT_EQ(image.m_targets[1].m_name, name251);
    EXPECT_EQ(image.m_targets[1].m_addressOffset, 0x00010000u);
    EXPECT_EQ(image.m_targets[2].m_name, longName);
    EXPECT_EQ(image.m_targets[2].m_addressOffset, 0u);
    EXPECT_EQ(image.m_targets[3].m_name, "Directory");
}

TEST(DfuFile, EachFaultGivesItsText)
{
    const std::vector<uint8_t> good = File(OneElement());
    // The 11-byte prefix plus the 274-byte target header puts the first element header here: its
    // address comes first, then its size at +4, then its data at +8.
    const std::size_t elementHeader = 11 + 274;
    // The suffix is the last 16 bytes, with dwCRC in the final 4.
    const std::size_t suffix = good.size() - 16;
    using Change = std::function<void(std::vector<uint8_t>&)>;
    const struct {
        const char* what;
        Change change;
        const char* text;
    } rows[] = {
        {"empty file", [](auto& f) { f.clear(); }, "Read failed."},
        {"10 bytes", [](auto& f) { f.resize(10); }, "Read failed."},
        {"bVersion 2", [](auto& f) { f[5] = 2; }, "Bad Prefix."},
        {"signature case", [](auto& f) { f[0] = 'd'; }, "Bad Prefix."},
        {"image size past the end", [](auto& f) { SetU32(f, 6, static_cast<uint32_t>(f.size() + 100)); },
         "Read failed."},
        {"image size 8 short of the suffix",
         [](auto& f) { SetU32(f, 6, static_cast<uint32_t>(f.size() - 8)); }, "Read failed."},
        {"image size inside the image", [](auto& f) { SetU32(f, 6, 200); }, "Bad Suffix."},
        {"image byte changed", [](auto& f) { f[elementHeader + 20] ^= 0x01; }, "Bad Suffix."},
        {"dwCRC changed", [](auto& f) { f.back() ^= 0x80; }, "Bad Suffix."},
        {"ucDfuSignature", [=](auto& f) { f[suffix + 9] = 'G', FixCrc(f); }, "Bad Suffix."},
        {"bLength 15", [=](auto& f) { f[suffix + 11] = 15, FixCrc(f); }, "Bad Suffix."},
        {"bcdDFU 1.0", [=](auto& f) { f[suffix + 6] = 0x00, FixCrc(f); }, "Bad Suffix."},
        {"bcdDFU high byte", [=](auto& f) { f[suffix + 7] = 0x02, FixCrc(f); }, "Bad Suffix."},
        {"target signature case", [](auto& f) { f[11] = 't', FixCrc(f); }, "Bad Image Header."},
        {"more targets than the file holds", [](auto& f) { f[10] = 2, FixCrc(f); }, "Read failed."},
        // Sizes and counts from the file are checked before anything is sized from them.
        {"element count 0xFFFFFFFF", [](auto& f) { SetU32(f, 11 + 270, 0xFFFFFFFFu), FixCrc(f); },
         "Read failed."},
        {"element size 0xFFFFFFF0", [=](auto& f) { SetU32(f, elementHeader + 4, 0xFFFFFFF0u), FixCrc(f); },
         "Read failed."},
        {"element data running into the suffix",
         [=](auto& f) { SetU32(f, elementHeader + 4, 48), FixCrc(f); }, "Read failed."},
    };
    ScratchDir dir;
    ASSERT_EQ(ReadError(dir, good), "");
    for (const auto& row : rows) {
        std::vector<uint8_t> bytes = good;
        row.change(bytes);
        // Resetting the counter before each read makes the 64 KiB bound apply to that row's read
        // alone.
        g_largestAllocation = 0;
        EXPECT_EQ(ReadError(dir, bytes), row.text) << row.what;
        EXPECT_LT(g_largestAllocation.load(), 64u * 1024) << row.what;
    }
    // Every one of the first 12 suffix bytes is covered by the CRC.
    for (std::size_t i = 0; i < 12; ++i) {
        std::vector<uint8_t> bytes = good;
        // Flipping bit 6 changes one bit of each suffix byte in turn, dwCRC excluded.
        bytes[suffix + i] ^= 0x40;
        EXPECT_EQ(ReadError(dir, bytes), "Bad Suffix.") << "suffix byte " << i;
    }
    // Codes with no text of their own give the generic message.
    EXPECT_EQ(CDFUFile::ErrorText(1), "Unknown error.");
    EXPECT_EQ(CDFUFile::ErrorText(7), "Unknown error.");
}

TEST(DfuFile, StreamThatCannotSeekFailsWithSeekFailed)
{
    // A stream buffer without positioning, as a pipe would be.
    struct ForwardOnly : std::streambuf {
        explicit ForwardOnly(std::vector<uint8_t>& bytes)
        {
            char* p = reinterpret_cast<char*>(bytes.data());
            setg(p, p, p + bytes.size());
        }
    };
    std::vector<uint8_t> bytes = File(OneElement());
    ForwardOnly buffer(bytes);
    std::istream stream(&buffer);
    CDFUFile file(stream);
    // ReadPrefix fails on its first seek, before any data is parsed.
    EXPECT_FALSE(file.ReadPrefix());
    EXPECT_EQ(file.GetErrorText(), "Seek failed.");
}

TEST(DfuFile, ImageSizeCountingTheSuffixIsRead)
{
    ScratchDir dir;
    std::vector<uint8_t> bytes = File(OneElement(1000));
    // The image size is set to the whole file length, suffix included, and the reader still
    // accepts it.
    SetU32(bytes, 6, static_cast<uint32_t>(bytes.size()));
    FixCrc(bytes);
    DFU_IMAGE image;
    ASSERT_EQ(ReadError(dir, bytes, &image), "");
    ASSERT_EQ(image.m_targets.size(), 1u);
    ASSERT_EQ(image.m_targets[0].m_elements.size(), 1u);
    EXPECT_EQ(image.m_targets[0].m_elements[0].m_data, Bytes(1000, 1));
    // The CRC still covers everything before its own field.
    bytes[bytes.size() - 5] ^= 1;
    EXPECT_EQ(ReadError(dir, bytes), "Bad Suffix.");
}

TEST(DfuFilePeers, ReadsWhatDfusePackBuilds)
{
    ScratchDir dir;
    // c is 2 × 16384 + 3 bytes, which tests a multi-block element that does not end on a
    // 16384-byte multiple.
    const auto a = Bytes(20000, 7), b = Bytes(1, 8), c = Bytes(16384 * 2 + 3, 9);
    dir.Write("a.bin", a);
    dir.Write("b.bin", b);
    dir.Write("c.bin", c);
    // "@1" puts c in alternate setting 1, so the file holds two targets: a and b in target 0, and
    // c in target 1.
    const ToolResult pack =
        RunTool("dfuse-pack -D 0x1fc9:0x8002 -b 0x08000000:" + dir.Path("a.bin") +
                " -b 0x080E0000:" + dir.Path("b.bin") + " -b 0x20000000@1:" + dir.Path("c.bin") + " " +
                dir.Path("p.dfu") + " 2>&1");
    ASSERT_EQ(pack.exitCode, 0) << pack.output;

    DFU_IMAGE image;
    ASSERT_EQ(ReadError(dir, dir.Read("p.dfu"), &image), "");
    EXPECT_EQ(image.m_vendorId, 0x1FC9);
    EXPECT_EQ(image.m_productId, 0x8002);
    ASSERT_EQ(image.m_targets.size(), 2u);
    EXPECT_EQ(image.m_targets[0].m_alternateSetting, 0);
    EXPECT_EQ(image.m_targets[1].m_alternateSetting, 1);
    ASSERT_EQ(image.m_targets[0].m_elements.size(), 2u);
    ASSERT_EQ(image.m_targets[1].m_elements.size(), 1u);
    EXPECT_EQ(image.m_targets[0].m_elements[0].m_address, 0x08000000u);
    EXPECT_EQ(image.m_targets[0].m_elements[0].m_data, a);
    EXPECT_EQ(image.m_targets[0].m_elements[1].m_address, 0x080E0000u);
    EXPECT_EQ(image.m_targets[0].m_elements[1].m_data, b);
    EXPECT_EQ(image.m_targets[1].m_elements[0].m_address, 0x20000000u);
    EXPECT_EQ(image.m_targets[1].m_elements[0].m_data, c);
}

TEST(DfuFilePeers, ReadsImagesSuffixedByDfuSuffix)
{
    ScratchDir dir;
    const auto image = Image(OneElement(5000));
    dir.Write("s11.dfu", image);
    dir.Write("s10.dfu", image);
    const ToolResult add11 =
        RunTool("dfu-suffix -v 0x1fc9 -p 0xdf11 -d 0x0102 -S 0x011a -a " + dir.Path("s11.dfu") + " 2>&1");
    ASSERT_EQ(add11.exitCode, 0) << add11.output;
    DFU_IMAGE read;
    ASSERT_EQ(ReadError(dir, dir.Read("s11.dfu"), &read), "");
    EXPECT_EQ(read.m_vendorId, 0x1FC9);
    EXPECT_EQ(read.m_productId, 0xDF11);
    EXPECT_EQ(read.m_deviceVersion, 0x0102);
    ASSERT_EQ(read.m_targets.size(), 1u);
    EXPECT_EQ(read.m_targets[0].m_elements.at(0).m_data, Bytes(5000, 1));

    // Without -S the tool writes a plain DFU 1.0 suffix, which is not a DfuSe file.
    const ToolResult add10 = RunTool("dfu-suffix -v 0x1fc9 -p 0xdf11 -a " + dir.Path("s10.dfu") + " 2>&1");
    ASSERT_EQ(add10.exitCode, 0) << add10.output;
    // The reader rejects the 1.0 suffix at its suffix check, not at the prefix.
    EXPECT_EQ(ReadError(dir, dir.Read("s10.dfu")), "Bad Suffix.");
}
