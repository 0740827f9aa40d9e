/*
 * Builds Qt file dialogs from a configuration-file kind's titles, filter and extension, then loads
 * or saves a board record through LoadConfigFile and SaveConfigFile. Browse and Save share Ask to
 * choose the path. Both update the remembered path and folder as soon as a path is chosen, even
 * when the load or save then fails. Any failure is reported through ShowDlgMessage.
 */
#include "config/gui/BoardConfigurationFiles.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <vector>

namespace {

// Converts to the local file-name encoding, because the config-file functions take their paths as
// std::string.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// "Label (*.ext)|*.ext|All Files (*.*)|*.*||" in Qt's form: each label with its own pattern,
// and "*.*" as "*", which on this system also matches names without a point.
QString QtFilter(const char* filter)
{
    const QStringList parts = QString::fromLatin1(filter).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList filters;
    // Parts are taken as label and pattern pairs, and a trailing label without a pattern is
    // dropped. For example, "Config (*.cfg)|*.cfg|All Files (*.*)|*.*||" becomes "Config
    // (*.cfg);;All Files (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        const QString pattern = parts[i + 1] == QLatin1String("*.*") ? QStringLiteral("*") : parts[i + 1];
        // The label's own pattern in parentheses is cut off and rebuilt from the pattern part, so
        // the pattern shown is the one the dialog applies.
        const int open = label.indexOf(QLatin1Char('('));
        if (open >= 0)
            label = label.left(open).trimmed();
        filters.append(label + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace

CBoardConfigurationFiles::CBoardConfigurationFiles(ConfigFileKind kind, const QString& dataFolder)
    : m_kind(kind), m_folder(dataFolder),
      m_path(QFile::decodeName(DefaultConfigFilePath(LocalPath(dataFolder), kind).c_str()))
{
}

QString CBoardConfigurationFiles::Ask(QWidget* parent, const DlgPrompts& prompts, bool save)
{
    // A callback a test has set replaces the dialog entirely and receives the current path as its
    // default.
    const auto& answer = save ? prompts.saveFileName : prompts.openFileName;
    if (answer)
        return answer(m_path);
    const ConfigFileKindInfo& info = ConfigFileKindAt(m_kind);
    QFileDialog dialog(parent, QString::fromLatin1(save ? info.saveTitle : info.openTitle), m_folder,
                       QtFilter(info.filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromLatin1(info.extension));
    dialog.selectFile(m_path);
    // A cancel yields an empty string, which Browse and Save treat as doing nothing.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

bool CBoardConfigurationFiles::Browse(QWidget* parent, const DlgPrompts& prompts, std::span<uint8_t> record)
{
    const QString path = Ask(parent, prompts, false);
    if (path.isEmpty())
        return false;
    m_path = path;
    m_folder = QFileInfo(path).absolutePath();
    // The file is read into a separate buffer of the same size, so a failed load leaves record
    // untouched. The copy into record happens only on success.
    std::vector<uint8_t> loaded(record.size());
    if (auto error = LoadConfigFile(LocalPath(path), m_kind, loaded, ConfigFileCheck::SameKind)) {
        ShowDlgMessage(parent, prompts, QString::fromStdString(error->Message()));
        return false;
    }
    std::copy(loaded.begin(), loaded.end(), record.begin());
    return true;
}

bool CBoardConfigurationFiles::Save(QWidget* parent, const DlgPrompts& prompts, std::span<const uint8_t> record)
{
    const QString path = Ask(parent, prompts, true);
    if (path.isEmpty())
        return false;
    m_path = path;
    m_folder = QFileInfo(path).absolutePath();
    if (auto error = SaveConfigFile(LocalPath(path), m_kind, record)) {
        ShowDlgMessage(parent, prompts, QString::fromStdString(error->Message()));
        return false;
    }
    return true;
}
