#pragma once
// What a dialog asks of the user outside its own window. Left empty, a message box, a question
// or a file dialog; tests put in answers of their own, so nothing ever blocks them.
#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <functional>

struct DlgPrompts {
    // A message box with an OK button.
    std::function<void(const QString& text)> showMessage;
    // The file to save to, starting from `defaultPath`; empty when the user cancels.
    std::function<QString(const QString& defaultPath)> saveFileName;
    // The existing file to open, starting from `defaultPath`; empty when the user cancels.
    std::function<QString(const QString& defaultPath)> openFileName;
    // A question with Yes and No buttons: true for Yes.
    std::function<bool(const QString& question)> askYesNo;
};

// Shows `text` as `parent`'s message box (titled as `parent`), or hands it to the test's answer.
inline void ShowDlgMessage(QWidget* parent, const DlgPrompts& prompts, const QString& text)
{
    if (prompts.showMessage)
        prompts.showMessage(text);
    else
        QMessageBox::warning(parent, parent ? parent->windowTitle() : QString(), text);
}
