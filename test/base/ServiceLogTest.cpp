/*
 * Tests CServiceLog through LogMessage. Each entry goes as one comma-separated line to the log
 * file. Once SetDisplaySink is set, it also goes as a WM_LOG_MESSAGE notification with a
 * space-separated text. The fixture gives every test its own file and a CNotificationQueue to read
 * the display side back. The tests check both formats, dropped minor entries, the length cut,
 * literal board text and whole lines from concurrent threads.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

#include "base/NotifySink.h"
#include "base/ServiceLog.h"

namespace {

class ServiceLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ctest runs tests in parallel processes: one log file per test.
        m_path = ::testing::TempDir() + "service_log_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        // Removing a file left from an earlier run means FileLines sees only this test's entries.
        std::remove(m_path.c_str());
        m_log.SetPath(m_path);
    }
    // Reads the file afresh on each call and splits it at newlines, which getline drops.
    std::vector<std::string> FileLines()
    {
        std::ifstream f(m_path);
        std::vector<std::string> lines;
        for (std::string l; std::getline(f, l);)
            lines.push_back(l);
        return lines;
    }
    std::string m_path;
    CServiceLog m_log;
    CNotificationQueue m_display;
};

TEST_F(ServiceLogTest, WritesBothLineFormats)
{
    m_log.SetDisplaySink(&m_display);
    LogMessage(m_log, "src/protocol/Device.cpp", 1001, LOG_WARNING, "Port %s lost", "ttyUSB0");
    LogMessage(m_log, nullptr, 0, LOG_FATAL, "no tag");

    auto lines = FileLines();
    ASSERT_EQ(lines.size(), 2u);
    // A file line is date, time, source tag, level and text. The fatal entry with no source file
    // shows the banner where the tag would be.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d\d/\d\d/\d{4},\d\d:\d\d:\d\d,Device \(1001\):,Warning,Port ttyUSB0 lost)")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d\d/\d\d/\d{4},\d\d:\d\d:\d\d,\*{10} FATAL ERROR \*{10},no tag)")))
        << lines[1];

    // A zero timeout returns at once, and the notifications come in the order they were logged.
    auto first = m_display.Take(std::chrono::milliseconds(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message, WM_LOG_MESSAGE);
    EXPECT_TRUE(std::regex_match(first->text, std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d: Device \(1001\): Warning - Port ttyUSB0 lost)")))
        << first->text;
    auto second = m_display.Take(std::chrono::milliseconds(0));
    ASSERT_TRUE(second);
    EXPECT_TRUE(std::regex_match(second->text, std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d: \*{10} FATAL ERROR \*{10} no tag)")))
        << second->text;
}

TEST_F(ServiceLogTest, MinorEntriesAreDroppedAndEarlyEntriesReachTheFileOnly)
{
    LogMessage(m_log, __FILE__, 1, LOG_MINOR, "minor");
    LogMessage(m_log, __FILE__, 2, LOG_MAJOR, "Starting application");
    m_log.SetDisplaySink(&m_display);
    LogMessage(m_log, __FILE__, 3, LOG_MINOR, "minor");
    auto lines = FileLines();
    // The entry made before the sink was set reaches the file only, and neither LOG_MINOR entry is
    // written anywhere.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ServiceLogTest (2):,Major,Starting application"), std::string::npos);
    EXPECT_FALSE(m_display.Take(std::chrono::milliseconds(0)));
}

TEST_F(ServiceLogTest, LongMessagesAreCutAndBoardTextIsNeverAFormat)
{
    const std::string longText(3000, 'x');
    const std::string boardText = "%s%n%s"; // must come out literally
    LogMessage(m_log, nullptr, 0, LOG_ERROR, "%s", longText.c_str());
    LogMessage(m_log, nullptr, 0, LOG_ERROR, "%s", boardText.c_str());
    auto lines = FileLines();
    ASSERT_EQ(lines.size(), 2u);
    // The line, newline included, is at most 1024 characters; the text fills what is left.
    EXPECT_EQ(lines[0].size(), 1023u);
    EXPECT_EQ(lines[0].back(), 'x');
    // The board text is passed as an argument to "%s", so its own % signs are written as they are.
    EXPECT_NE(lines[1].find(",%s%n%s"), std::string::npos);
}

TEST_F(ServiceLogTest, EntriesFromManyThreadsNeverInterleave)
{
    std::vector<std::thread> threads;
    // Four threads of 200 entries give 800 lines. The thread number is passed as the line number,
    // hence \(\d\). Every line must match the whole pattern, so a torn or merged line fails.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i)
                LogMessage(m_log, __FILE__, t, LOG_MAJOR, "thread %d entry %d", t, i);
        });
    for (auto& th : threads)
        th.join();
    auto lines = FileLines();
    ASSERT_EQ(lines.size(), 800u);
    const std::regex line(R"(\d\d/\d\d/\d{4},\d\d:\d\d:\d\d,ServiceLogTest \(\d\):,Major,thread \d entry \d+)");
    for (const auto& l : lines)
        ASSERT_TRUE(std::regex_match(l, line)) << l;
}

TEST(ServiceLogTag, SourceModuleName)
{
    // The tag takes the name after the last "/" or "\\", drops the extension and appends "
    // (line):".
    EXPECT_EQ(CServiceLog::SourceTag("src\\protocol\\Device.cpp", 1001), "Device (1001):");
    EXPECT_EQ(CServiceLog::SourceTag("HardwarePoller.cpp", 7), "HardwarePoller (7):");
}

} // namespace
