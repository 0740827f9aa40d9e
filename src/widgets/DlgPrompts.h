#pragma once
// What the dialogs ask of the user outside their own window. Left empty, a message box and the
// file dialogs; tests put in answers of their own, so nothing ever blocks them.
#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <functional>

struct DlgPrompts {
    // A message box with an OK button.
    std::function<void(const QString& text)> showMessage;
    // The file to save to, starting from `defaultPath`; empty when the user cancels.
    std::function<QString(const QString& defaultPath)> saveFileName;
    // An existing file to open, starting from `defaultPath`; empty when the user cancels.
    std::function<QString(const QString& defaultPath)> openFileName;
};

// Shows `text` as `parent`'s message box (titled as `parent`), or hands it to the test's answer.
inline void ShowDlgMessage(QWidget* parent, const DlgPrompts& prompts, const QString& text)
{
    if (prompts.showMessage)
        prompts.showMessage(text);
    else
        QMessageBox::warning(parent, parent ? parent->windowTitle() : QString(), text);
}
