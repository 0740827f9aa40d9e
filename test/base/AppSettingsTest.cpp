// The settings file and the folders of the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/AppFolders.h"
#include "base/AppSettings.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary so "\r\n" survives for exact comparison with the expected text.
std::string Slurp(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before the next line reads it.
void Spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Gives each test its own folder, named by process id and test name, emptied before the test and
// removed after it, so leftovers from earlier runs cannot affect results.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::path(::testing::TempDir()) / ("olvane_app_" + std::to_string(::getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

// Restores an environment variable when the test ends.
class EnvVar {
public:
    // A null value unsets the variable; the destructor puts back the earlier value, or unsets the
    // variable if there was none.
    EnvVar(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvVar() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    // Stored as a pointer, not copied, so the caller's name must outlive the guard; string
    // literals do.
    const char* m_name;
    std::optional<std::string> m_old;
};

using AppSettingsTest = TempFolder;
using AppFoldersTest = TempFolder;

} // namespace

// The existing "devicetype" under "[global]" is matched without regard to case and rewritten in
// place, keeping its spelling. The new SavedVersion is added at the end of that section, before
// [Other], and the comment and other section are left as they were.
TEST_F(AppSettingsTest, WritesOneKeyAtATimeAndKeepsTheRest)
{
    const fs::path ini = m_dir / "QelOlvane.ini";
    Spit(ini, "; note\r\n[global]\r\nModbusPort=3\r\ndevicetype=1\r\n[Other]\r\nk=v\r\n");
    CAppSettings settings(ini.string());
    // A false result means no error was returned.
    ASSERT_FALSE(settings.WriteSetting(SETTING_DEVICE_TYPE, 2));
    ASSERT_FALSE(settings.WriteSetting(SETTING_SAVED_VERSION, -5));
    EXPECT_EQ(Slurp(ini), "; note\r\n[global]\r\nModbusPort=3\r\ndevicetype=2\r\nSavedVersion=-5\r\n[Other]\r\nk=v\r\n");
    EXPECT_EQ(settings.ReadDeviceType(), 2);
    EXPECT_EQ(settings.ReadSavedVersion(), -5);
}

// With no file, reads give the defaults 3 and 0, and the first write creates the file with a
// "[Global]" section holding only that key.
TEST_F(AppSettingsTest, MissingFileGetsTheSectionAndDefaultsApply)
{
    const fs::path ini = m_dir / "QelOlvane.ini";
    CAppSettings settings(ini.string());
    EXPECT_EQ(settings.ReadDeviceType(), 3);
    EXPECT_EQ(settings.ReadSavedVersion(), 0);
    ASSERT_FALSE(settings.WriteSetting(SETTING_SAVED_VERSION, 16777216));
    EXPECT_EQ(Slurp(ini), "[Global]\r\nSavedVersion=16777216\r\n");
}

// 4294967298 is 2^32 + 2; cut to 32 bits it would wrap to 2, a valid type, so expecting 3 shows
// the value is not wrapped.
TEST_F(AppSettingsTest, DeviceTypeOutsideOneToFourReadsAsMainBoard)
{
    const fs::path ini = m_dir / "QelOlvane.ini";
    CAppSettings settings(ini.string());
    for (const auto& [text, expected] : std::vector<std::pair<std::string, int>>{
             {"7", 3}, {"0", 3}, {"-1", 3}, {"x", 3}, {"1", 1}, {"2", 2}, {"4", 4}, {"4294967298", 3}}) {
        // The same settings object reads each rewritten file, so the reads must go to the file
        // each time.
        Spit(ini, "[Global]\r\nDeviceType=" + text + "\r\n");
        EXPECT_EQ(settings.ReadDeviceType(), expected) << text;
    }
}

TEST_F(AppSettingsTest, FileThatCannotBeReadIsNotReplaced)
{
    // Larger than the INI engine reads: a write must not replace it by a file of one key.
    const fs::path ini = m_dir / "QelOlvane.ini";
    // 17u << 20 is 17825792 bytes of 'x' in a single comment line.
    const std::string big = "[Global]\r\nModbusPort=3\r\n;" + std::string(17u << 20, 'x') + "\r\n";
    Spit(ini, big);
    CAppSettings settings(ini.string());
    // A returned error, together with the unchanged size, shows the file was left untouched.
    EXPECT_TRUE(settings.WriteSetting(SETTING_DEVICE_TYPE, 2).has_value());
    EXPECT_EQ(fs::file_size(ini), big.size());
}

TEST_F(AppSettingsTest, FolderInPlaceOfTheFileIsAnErrorNotALoss)
{
    const fs::path ini = m_dir / "QelOlvane.ini";
    fs::create_directory(ini);
    CAppSettings settings(ini.string());
    EXPECT_TRUE(settings.WriteSetting(SETTING_DEVICE_TYPE, 2).has_value());
    EXPECT_TRUE(fs::is_directory(ini));
}

// Without OLVANE_DATA_DIR the data folder is XDG_DATA_HOME plus "QEL/QelOlvane/", and Find creates
// its Programs folder. The program folder is the executable's folder, and the manual lies under
// share/doc beside that bin folder.
TEST_F(AppFoldersTest, CreatesTheCompanyAndProgramFoldersUnderTheUsersDataFolder)
{
    EnvVar own("OLVANE_DATA_DIR", nullptr);
    EnvVar xdg("XDG_DATA_HOME", m_dir.c_str());
    CAppFolders folders;
    ASSERT_FALSE(folders.Find("/opt/olvane/bin/olvane"));
    EXPECT_EQ(folders.DataFolder(), (m_dir / "QEL/QelOlvane/").string());
    EXPECT_EQ(folders.SettingsPath(), (m_dir / "QEL/QelOlvane/QelOlvane.ini").string());
    EXPECT_EQ(folders.LogPath(), (m_dir / "QEL/QelOlvane/QelOlvane.log").string());
    EXPECT_EQ(folders.ProgramsFolder(), (m_dir / "QEL/QelOlvane/Programs/").string());
    EXPECT_TRUE(fs::is_directory(m_dir / "QEL/QelOlvane/Programs"));
    EXPECT_EQ(folders.ProgramFolder(), "/opt/olvane/bin/");
    EXPECT_EQ(folders.ManualPath(), "/opt/olvane/share/doc/olvane/user-guide.html"); // the default install folders
}

// Each failure lists its own text first and then the general "Failed to get application path".
// With neither XDG_DATA_HOME nor HOME set, only the general text is given.
TEST_F(AppFoldersTest, FailuresGiveTheirTextsInOrder)
{
    EnvVar own("OLVANE_DATA_DIR", nullptr);
    {
        EnvVar xdg("XDG_DATA_HOME", (m_dir / "missing").c_str());
        CAppFolders folders;
        const auto error = folders.Find("/usr/bin/olvane");
        ASSERT_TRUE(error);
        EXPECT_EQ(CAppFolders::StartupMessages(*error),
                  (std::vector<std::string>{"Folder does not exist for user.", "Failed to get application path"}));
    }
    {
        // A plain file named QEL blocks the folder's creation, and the system's "File exists" is
        // appended to Message.
        Spit(m_dir / "QEL", "a file where the folder should be");
        EnvVar xdg("XDG_DATA_HOME", m_dir.c_str());
        CAppFolders folders;
        const auto error = folders.Find("/usr/bin/olvane");
        ASSERT_TRUE(error);
        EXPECT_EQ(CAppFolders::StartupMessages(*error),
                  (std::vector<std::string>{"Could not create directory.", "Failed to get application path"}));
        EXPECT_EQ(error->Message(), "Could not create directory. (File exists)") << "the system's reason travels along";
    }
    {
        EnvVar xdg("XDG_DATA_HOME", nullptr);
        EnvVar home("HOME", nullptr);
        CAppFolders folders;
        const auto error = folders.Find("/usr/bin/olvane");
        ASSERT_TRUE(error);
        EXPECT_EQ(CAppFolders::StartupMessages(*error), (std::vector<std::string>{"Failed to get application path"}));
    }
}

// The given folder is taken exactly, trailing slash included. A bare "olvane" with no folder part
// gives "./".
TEST_F(AppFoldersTest, OwnDataFolderIsUsedAsItIs)
{
    EnvVar own("OLVANE_DATA_DIR", (m_dir / "data/").c_str());
    CAppFolders folders;
    ASSERT_FALSE(folders.Find("olvane"));
    EXPECT_EQ(folders.DataFolder(), (m_dir / "data/").string());
    EXPECT_EQ(folders.ProgramFolder(), "./");
    EXPECT_TRUE(fs::is_directory(m_dir / "data/Programs"));
}
