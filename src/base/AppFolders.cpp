/*
 * Works out the program's folders from the executable path and the environment. The data folder
 * comes from OLVANE_DATA_DIR, or else from the XDG data folder followed by "/QEL/QelOlvane". Each
 * level is created one at a time, and the first failure is returned. The settings, log and
 * Programs paths hang off the data folder, and the manual path off the program folder.
 */
#include "base/AppFolders.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "InstallPaths.h"

namespace {

constexpr const char* kNoPath = "Failed to get application path";
constexpr const char* kNoFolder = "Folder does not exist for user.";
constexpr const char* kCannotCreate = "Could not create directory.";

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One level, as the folder steps are one level each: a missing parent is a failure.
std::optional<CError> MakeFolder(const std::string& path)
{
    // A mkdir that loses a race to another process fails with EEXIST, which still counts as
    // success when a folder now stands there.
    if (IsFolder(path) || ::mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && IsFolder(path)))
        return std::nullopt;
    return CError::FromErrno(kCannotCreate, errno);
}

// The user's data base folder, created like the system's own folders when it is missing.
std::string BaseDataFolder()
{
    // A relative XDG_DATA_HOME is ignored and the HOME default is used instead.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/')
        return x;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return {};
    const std::string local = std::string(home) + "/.local";
    const std::string share = local + "/share";
    // Failures here are not reported; Find checks IsFolder on the result instead.
    MakeFolder(local);
    MakeFolder(share);
    return share;
}

} // namespace

std::vector<std::string> CAppFolders::StartupMessages(const CError& error)
{
    // Avoids showing the same message twice.
    if (error.Text() == kNoPath)
        return {kNoPath};
    return {error.Text(), kNoPath};
}

std::optional<CError> CAppFolders::Find(const std::string& executablePath)
{
    const auto slash = executablePath.find_last_of('/');
    // "/opt/app/bin/olvane" gives "/opt/app/bin/", and a bare name with no slash gives "./".
    m_programFolder = slash == std::string::npos ? std::string("./") : executablePath.substr(0, slash + 1);

    std::string data;
    if (const char* own = std::getenv("OLVANE_DATA_DIR"); own && *own) {
        data = own;
        // Trailing slashes are trimmed, so "/srv/data//" becomes "/srv/data", while a lone "/" is
        // kept.
        while (data.size() > 1 && data.back() == '/')
            data.pop_back();
        if (auto error = MakeFolder(data))
            return error;
    } else {
        const std::string base = BaseDataFolder();
        if (base.empty())
            return CError(kNoPath);
        if (!IsFolder(base))
            return CError(kNoFolder);
        for (const char* part : {"/QEL", "/QelOlvane"}) {
            // The first pass gives base + "/QEL"; the second appends to that, giving base +
            // "/QEL/QelOlvane".
            data = (data.empty() ? base : data) + part;
            if (auto error = MakeFolder(data))
                return error;
        }
    }
    m_dataFolder = data + "/";
    m_logPath = m_dataFolder + "QelOlvane.log";
    m_settingsPath = m_dataFolder + "QelOlvane.ini";
    m_programsFolder = m_dataFolder + "Programs";
    if (auto error = MakeFolder(m_programsFolder))
        return error;
    m_programsFolder += "/";
    const std::filesystem::path guide = m_programFolder + OLVANE_GUIDE_FROM_PROGRAM "/" OLVANE_GUIDE_FILE;
    m_manualPath = guide.lexically_normal().string();
    return std::nullopt;
}
