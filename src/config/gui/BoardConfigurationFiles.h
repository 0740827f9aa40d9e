#pragma once
// The "Browse..." and "Save...." of a configuration dialog: the file dialogs of its file kind
// (title, filter, extension), starting in the folder and at the path the dialog remembers, then
// the load or the save, with any failure shown. The folder starts as the data folder and the
// path as the kind's default file in it; both follow the user's choices while the dialog lives.
#include <QString>
#include <cstdint>
#include <span>

#include "config/ConfigFile.h"
#include "widgets/DlgPrompts.h"

class QWidget;

class CBoardConfigurationFiles {
public:
    CBoardConfigurationFiles(ConfigFileKind kind, const QString& dataFolder);

    // Asks for a file and reads it into `record` (the kind's record size). A file that holds
    // none of the kind's keys (another kind's, a foreign file) or cannot be read is refused
    // with its message and `record` stays as it was. True when `record` was loaded.
    bool Browse(QWidget* parent, const DlgPrompts& prompts, std::span<uint8_t> record);
    // Asks where to save `record` and saves it atomically: a failed save leaves the old file
    // and is shown. True when it was saved.
    bool Save(QWidget* parent, const DlgPrompts& prompts, std::span<const uint8_t> record);

    const QString& Folder() const { return m_folder; }
    const QString& Path() const { return m_path; }

private:
    QString Ask(QWidget* parent, const DlgPrompts& prompts, bool save);

    ConfigFileKind m_kind;
    QString m_folder;
    QString m_path;
};
