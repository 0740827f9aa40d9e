// Saving the logs as the dialog runs it, against the simulated main board: a pass for each save
// that ends, none for the end of the save before, "Repeat Forever" starting the next save until a
// cancel, and a failure ending a save with its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "hwtest/MainTestCommand.h"
#include "hwtest/SaveLogsRun.h"
#include "protocol/Device.h"
#include "test/hwtest/HwTestRig.h"

namespace {

using namespace std::chrono_literals;

// The save requests the board received: 1 start, 0 cancel.
std::vector<uint32_t> SaveRequests(const CSimulatedBoard& board)
{
    std::vector<uint32_t> out;
    for (const auto& p : ReceivedPayloads(board, CMD_MAIN_TEST))
        if (p.at(0) == MAIN_TEST_SAVE_LOGS) {
            uint32_t v = 0;
            std::memcpy(&v, p.data() + 32, 4);
            out.push_back(v);
        }
    return out;
}

class SaveLogsRunTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_rig.WaitReady()); }

    void Pace(std::chrono::milliseconds perBlock)
    {
        m_rig.Board().Edit([&](CBoardModel& m) { m.SelfTests().SetSaveBlockTime(perBlock); });
    }

    // Ticks `run` every 20 ms, as the dialog's timer would, until `done` or 5 s.
    bool TickUntil(CSaveLogsRun& run, bool repeat, const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            run.Tick(repeat);
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    CBoardRig m_rig{BoardKind::Main};
};

TEST_F(SaveLogsRunTest, OnePassForASaveAndNoneForTheOneBefore)
{
    Pace(2ms);
    CSaveLogsRun first(m_rig.Device());
    first.Open();
    ASSERT_TRUE(TickUntil(first, false, [&] { return first.Passes() == 1; }));
    EXPECT_EQ(first.Shown().status, "Finished writing log files");
    EXPECT_EQ(first.Shown().buttonText, "Done");
    EXPECT_EQ(first.Shown().fileCount, "3 of 3");
    EXPECT_EQ(first.Shown().savedSize, "20 KB");

    // The image still says the last save finished: the next run counts only its own end.
    m_rig.Board().ClearTrace();
    Pace(10ms);
    CSaveLogsRun second(m_rig.Device());
    second.Open();
    ASSERT_TRUE(TickUntil(second, false, [&] { return second.State() == CSaveLogsRun::Phase::Running; }));
    EXPECT_EQ(second.Passes(), 0u);
    EXPECT_EQ(second.Shown().buttonText, "Cancel");
    ASSERT_TRUE(TickUntil(second, false, [&] { return second.Shown().status == "Finished writing log files"; }));
    EXPECT_EQ(second.Passes(), 1u);
    EXPECT_EQ(SaveRequests(m_rig.Board()), std::vector<uint32_t>{1});
    EXPECT_TRUE(second.Cancel()) << "nothing is written: the dialog may close";
    EXPECT_EQ(SaveRequests(m_rig.Board()), std::vector<uint32_t>{1});
}

TEST_F(SaveLogsRunTest, RepeatForeverRunsUntilCancelled)
{
    Pace(3ms);
    CSaveLogsRun run(m_rig.Device());
    run.Open();
    ASSERT_TRUE(TickUntil(run, true, [&] { return run.Passes() >= 2; }));
    // The board is writing the next save: cancel it.
    ASSERT_TRUE(TickUntil(run, true, [&] { return run.Shown().buttonText == "Cancel"; }));
    const uint32_t passes = run.Passes();
    EXPECT_FALSE(run.Cancel()) << "a save was being written: the dialog stays";
    ASSERT_TRUE(TickUntil(run, true, [&] { return run.Shown().status == "Writing log files canceled"; }));
    EXPECT_EQ(run.Passes(), passes + 1);
    EXPECT_EQ(run.Shown().buttonText, "Done");
    // Still repeating as far as the check box goes, but nothing starts again.
    for (int i = 0; i < 10; ++i) {
        run.Tick(true);
        std::this_thread::sleep_for(20ms);
    }
    const std::vector<uint32_t> sent = SaveRequests(m_rig.Board());
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent.back(), 0u);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0u), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 1u), static_cast<long>(passes) + 1);
    EXPECT_TRUE(run.Cancel());
}

TEST_F(SaveLogsRunTest, AFailureEndsTheSaveWithItsText)
{
    Pace(2ms);
    m_rig.Board().Edit([](CBoardModel& m) { m.SelfTests().SetFailure(SelfTestFailure::SaveLogs, true); });
    CSaveLogsRun run(m_rig.Device());
    run.Open();
    ASSERT_TRUE(TickUntil(run, false, [&] { return run.Passes() == 1; }));
    EXPECT_EQ(run.Shown().status, "Failed to read SD card file");
    EXPECT_EQ(run.Shown().buttonText, "Done");
    EXPECT_EQ(run.Shown().fileCount, "2 of 3");
    EXPECT_EQ(SaveRequests(m_rig.Board()), std::vector<uint32_t>{1});
}

} // namespace
