/*
 * Remembers where a channel dialog's file choosers open and turns filter pairs written with bars
 * into the toolkit's ";;" form.
 */
#include "config/ChannelFilePlace.h"

#include <filesystem>

CChannelFilePlace::CChannelFilePlace(std::string dataFolder, ConfigFileKind kind) : m_kind(kind), m_folder(std::move(dataFolder))
{
    const ConfigFileKindInfo& info = Kind();
    // The path join adds a separator only when the folder lacks one, so either form of
    // `dataFolder` gives the same path.
    m_path = (std::filesystem::path(m_folder) / (std::string(info.defaultBaseName) + "." + info.extension)).string();
}

void CChannelFilePlace::Remember(const std::string& path)
{
    m_path = path;
    // The next choice opens in the folder of the file just chosen.
    m_folder = std::filesystem::path(path).parent_path().string();
}

std::string FileDialogFilter(std::string_view pairs)
{
    std::string out;
    while (!pairs.empty()) {
        const std::size_t bar = pairs.find('|');
        const std::string_view label = pairs.substr(0, bar);
        // An empty label, as at the closing "||", or a label with no bar after it ends the list.
        if (label.empty() || bar == std::string_view::npos)
            break;
        pairs.remove_prefix(bar + 1);
        const std::size_t end = pairs.find('|');
        std::string_view pattern = pairs.substr(0, end);
        pairs.remove_prefix(end == std::string_view::npos ? pairs.size() : end + 1);
        // The label names its patterns already: "QEL Sensor Calib (*.QelSensorCalib)".
        std::string entry(label);
        // For "All Files (*.*)" with pattern "*.*" the entry becomes "All Files (*)"; other labels
        // are kept as they are.
        if (pattern == "*.*") {
            const std::size_t at = entry.find("(*.*)");
            if (at != std::string::npos)
                entry.replace(at, 5, "(*)");
        }
        // Entries are joined with ";;", with none before the first.
        out += (out.empty() ? "" : ";;") + entry;
    }
    return out;
}
