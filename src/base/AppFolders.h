#pragma once
// The folders of the program: the shared data folder with the settings file and the service
// log, its "Programs" folder, the program's own folder, and the user guide installed beside it.
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"

class CAppFolders {
public:
    // Finds and creates the folders. Nothing, or the step that failed: "Folder does not exist
    // for user.", "Could not create directory." with the system's reason, or "Failed to get
    // application path" when the system gives no data folder at all.
    std::optional<CError> Find(const std::string& executablePath);
    // What the start-up shows for a failed Find, one message each, in order: the step's text,
    // then "Failed to get application path".
    static std::vector<std::string> StartupMessages(const CError& error);

    const std::string& DataFolder() const { return m_dataFolder; }         // with a trailing '/'
    const std::string& ProgramsFolder() const { return m_programsFolder; } // with a trailing '/'
    const std::string& ProgramFolder() const { return m_programFolder; }   // with a trailing '/'
    const std::string& SettingsPath() const { return m_settingsPath; }
    const std::string& LogPath() const { return m_logPath; }
    // The installed user guide: the documentation folder of the installation the program is in.
    const std::string& ManualPath() const { return m_manualPath; }

private:
    std::string m_dataFolder;
    std::string m_programsFolder;
    std::string m_programFolder;
    std::string m_settingsPath;
    std::string m_logPath;
    std::string m_manualPath;
};
