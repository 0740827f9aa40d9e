// An independent programmer (stm32flash) against the boot-loader model: it reads, writes,
// verifies and erases the model, which proves the model; and after our upgrade it reads back
// exactly the card's image, which proves our client against something we did not write.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "test/firmware/SerialBootTestSupport.h"

using namespace boottest;

namespace {

class PeerProgrammer : public testing::TestWithParam<uint16_t> {
protected:
    void SetUp() override
    {
        if (std::string(STM32FLASH_PATH).find("NOTFOUND") != std::string::npos)
            GTEST_SKIP() << "stm32flash is not installed (scripts/install-deps installs it)";
    }

    // Runs stm32flash on the model's port; the output comes back for the failure message.
    static dfutest::ToolResult Run(const std::string& options, const std::string& device)
    {
        return dfutest::RunTool(std::string(STM32FLASH_PATH) + " -b 115200 -m 8n1 " + options + " " + device + " 2>&1");
    }

    // Pressing the card's Reset button between two programs, as the technician would.
    static void PressReset(BootRig& rig)
    {
        rig.loader->Edit([](CBootLoaderModel& m) { m.Reset(); });
    }
};

std::vector<uint8_t> Whole(BootRig& rig)
{
    std::vector<uint8_t> flash;
    rig.loader->Edit([&](CBootLoaderModel& m) { flash.assign(m.Flash().begin(), m.Flash().end()); });
    return flash;
}

bool AllErased(const std::vector<uint8_t>& bytes, std::size_t from = 0)
{
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                       [](uint8_t b) { return b == 0xFF; });
}

} // namespace

TEST_P(PeerProgrammer, WritesVerifiesReadsAndErasesTheModel)
{
    BootRig rig(Card(GetParam()), false);
    const std::string device = rig.loader->DevicePath();
    const std::vector<uint8_t> image = dfutest::Bytes(10 * 1024 + 6, 3);
    const std::string bin = rig.dir.Write("image.bin", image);

    auto r = Run("-w " + bin + " -v", device);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<uint8_t> flash = Whole(rig);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    EXPECT_TRUE(AllErased(flash, image.size()));

    PressReset(rig);
    const std::string back = rig.dir.Path("back.bin");
    r = Run("-r " + back + " -S 0x08000000:" + std::to_string(image.size()), device);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(rig.dir.Read("back.bin"), image);

    PressReset(rig);
    r = Run("-o", device);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(AllErased(Whole(rig)));

    PressReset(rig);
    r = Run("-r " + back + " -S 0x08000000:4096", device);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(rig.dir.Read("back.bin"), std::vector<uint8_t>(4096, 0xFF));
}

TEST_P(PeerProgrammer, ReadsBackExactlyTheCardsImageAfterOurUpgrade)
{
    BootRig rig(Card(GetParam()));
    ASSERT_TRUE(rig.WaitIdentified()) << rig.boot.FailureText();
    const CardImages images;
    ASSERT_EQ(Refusal(rig.boot.StartUpgrade(rig.dir.Write("release.dfu", images.File()))), "");
    ASSERT_EQ(EndMessage(rig.RunToEnd()), "Verify finished");
    rig.boot.Stop();

    PressReset(rig);
    const std::string back = rig.dir.Path("flash.bin");
    const auto r = Run("-r " + back, rig.loader->DevicePath()); // the whole flash as the peer knows the part
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<uint8_t> flash = rig.dir.Read("flash.bin");
    const std::vector<uint8_t>& image = images.For(GetParam());
    ASSERT_EQ(flash.size(), Whole(rig).size()) << "the model's flash is the part's";
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    EXPECT_TRUE(AllErased(flash, image.size()));
}

INSTANTIATE_TEST_SUITE_P(BothCards, PeerProgrammer, testing::Values(uint16_t{0x444}, uint16_t{0x448}),
                         [](const auto& row) { return row.param == 0x444 ? "relay" : "sensor"; });
