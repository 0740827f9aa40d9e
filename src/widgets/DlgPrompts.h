#pragma once
// What the clock dialogs ask of the user outside their own window. Left empty, a message box
// and a save-file dialog; tests put in answers of their own, so nothing ever blocks them.
#include <QString>
#include <functional>

class QWidget;

struct DlgPrompts {
    // A message box with an OK button.
    std::function<void(const QString& text)> showMessage;
    // The file to save to, starting from `defaultPath`; empty when the user cancels.
    std::function<QString(const QString& defaultPath)> saveFileName;
};

// Shows `text` through the prompts when they have a message box of their own, else in an OK box
// over `parent`.
void ShowPromptMessage(const DlgPrompts& prompts, QWidget* parent, const QString& text);
