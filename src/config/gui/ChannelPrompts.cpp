/*
 * Each prompt first uses its DlgPrompts callback when one is set, and otherwise falls back to a
 * message box or a QFileDialog. The channel file choices go through a CChannelFilePlace. It
 * supplies the kind's titles, filter and extension and the starting path, and it remembers the
 * path the user chooses.
 */
#include "config/gui/ChannelPrompts.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "config/ChannelFilePlace.h"

namespace {

// Paths cross between QString and the place's std::string paths in the local file-name encoding,
// with the matching Qt pair in each direction.
QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

} // namespace

void ShowChannelMessage(QWidget* dialog, const DlgPrompts& prompts, const QString& text)
{
    // With a null dialog, the fallback box has no parent and an empty title.
    if (prompts.showMessage)
        prompts.showMessage(text);
    else
        QMessageBox::warning(dialog, dialog ? dialog->windowTitle() : QString(), text);
}

bool AskChannelYesNo(QWidget* dialog, const DlgPrompts& prompts, const QString& question)
{
    if (prompts.askYesNo)
        return prompts.askYesNo(question);
    return QMessageBox::question(dialog, dialog ? dialog->windowTitle() : QString(), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString ChooseChannelFileToOpen(QWidget* dialog, const DlgPrompts& prompts, CChannelFilePlace& place)
{
    const ConfigFileKindInfo& kind = place.Kind();
    QString path;
    // A test callback gets the remembered path as its default, and its answer is remembered just
    // as a dialog's would be.
    if (prompts.openFileName) {
        path = prompts.openFileName(FromPath(place.Path()));
    } else {
        QFileDialog box(dialog, QString::fromLatin1(kind.openTitle), FromPath(place.Path()),
                        QString::fromStdString(FileDialogFilter(kind.filter)));
        box.setAcceptMode(QFileDialog::AcceptOpen);
        box.setFileMode(QFileDialog::ExistingFile);
        box.setOption(QFileDialog::ReadOnly, false);
        box.setDefaultSuffix(QString::fromLatin1(kind.extension));
        if (box.exec() == QDialog::Accepted)
            path = box.selectedFiles().value(0);
    }
    // Only a non-empty choice is remembered, so a cancel keeps the previous place for the next
    // Browse or Save.
    if (!path.isEmpty())
        place.Remember(ToPath(path));
    return path;
}

QString ChooseChannelListToSave(QWidget* dialog, const DlgPrompts& prompts, const QString& title, const char* filterPairs,
                         const QString& suffix, const QString& defaultPath)
{
    // This prompt remembers nothing itself; ChooseChannelFileToSave does that for its caller.
    if (prompts.saveFileName)
        return prompts.saveFileName(defaultPath);
    QFileDialog box(dialog, title, defaultPath, QString::fromStdString(FileDialogFilter(filterPairs)));
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    box.setDefaultSuffix(suffix);
    return box.exec() == QDialog::Accepted ? box.selectedFiles().value(0) : QString();
}

QString ChooseChannelFileToSave(QWidget* dialog, const DlgPrompts& prompts, CChannelFilePlace& place)
{
    const ConfigFileKindInfo& kind = place.Kind();
    const QString path = ChooseChannelListToSave(dialog, prompts, QString::fromLatin1(kind.saveTitle), kind.filter,
                                          QString::fromLatin1(kind.extension), FromPath(place.Path()));
    if (!path.isEmpty())
        place.Remember(ToPath(path));
    return path;
}
