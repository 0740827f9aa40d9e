#pragma once
// The folders of the program: the shared data folder with the settings file and the service
// log, its "Programs" folder, and the program's own folder with the manual.
#include <string>
#include <vector>

class CAppFolders {
public:
    // Finds and creates the folders. On failure the texts to show, in order, are in `messages`
    // and false is returned.
    bool Find(const std::string& executablePath, std::vector<std::string>& messages);

    const std::string& DataFolder() const { return m_dataFolder; }         // with a trailing '/'
    const std::string& ProgramsFolder() const { return m_programsFolder; } // with a trailing '/'
    const std::string& ProgramFolder() const { return m_programFolder; }   // with a trailing '/'
    const std::string& SettingsPath() const { return m_settingsPath; }
    const std::string& LogPath() const { return m_logPath; }
    const std::string& ManualPath() const { return m_manualPath; }

private:
    std::string m_dataFolder;
    std::string m_programsFolder;
    std::string m_programFolder;
    std::string m_settingsPath;
    std::string m_logPath;
    std::string m_manualPath;
};
