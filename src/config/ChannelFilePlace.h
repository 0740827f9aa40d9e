#pragma once
// Where a channel dialog's "Browse..." and "Save...." start: the data folder and the
// kind's default file name when the dialog opens, then the file last chosen, for as long as the
// dialog lives.
#include <string>
#include <string_view>

#include "config/ConfigFile.h"

class CChannelFilePlace {
public:
    // `dataFolder` with or without its trailing separator.
    CChannelFilePlace(std::string dataFolder, ConfigFileKind kind);

    const ConfigFileKindInfo& Kind() const { return ConfigFileKindAt(m_kind); }
    const std::string& Folder() const { return m_folder; }
    const std::string& Path() const { return m_path; }
    // The user chose `path`: its folder and the path are where the next choice starts.
    void Remember(const std::string& path);

private:
    ConfigFileKind m_kind;
    std::string m_folder;
    std::string m_path;
};

// A file dialog filter written as "label|pattern|label|pattern||" pairs, in the form the
// toolkit's file dialogs take: "QEL Sensor Calib (*.QelSensorCalib);;All Files (*)". "*.*"
// stands for every file, as it does on the PCs the filters were written for.
std::string FileDialogFilter(std::string_view pairs);
