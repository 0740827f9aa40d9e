/*
 * Hands the text to the test's showMessage when one is set, or else shows an information box
 * titled as parent.
 */
#include "widgets/DlgPrompts.h"

#include <QMessageBox>

void ShowPromptMessage(const DlgPrompts& prompts, QWidget* parent, const QString& text)
{
    if (prompts.showMessage)
        prompts.showMessage(text);
    else
        QMessageBox::information(parent, parent ? parent->windowTitle() : QString(), text);
}
