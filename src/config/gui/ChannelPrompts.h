#pragma once
// What the channel dialogs ask of the user, through their DlgPrompts when a test has
// put answers in, else with the toolkit's message boxes and file dialogs.
#include <QString>

#include "widgets/DlgPrompts.h"

class CChannelFilePlace;
class QWidget;

// A message box with an OK button, titled with the dialog's title.
void ShowChannelMessage(QWidget* dialog, const DlgPrompts& prompts, const QString& text);
// A question with Yes and No buttons; true for Yes.
bool AskChannelYesNo(QWidget* dialog, const DlgPrompts& prompts, const QString& question);

// "Browse...": the kind's open-file dialog starting at the place's path; the file must exist.
// The chosen file is remembered; empty when the user cancels.
QString ChooseChannelFileToOpen(QWidget* dialog, const DlgPrompts& prompts, CChannelFilePlace& place);
// "Save....": the kind's save-file dialog, overwriting confirmed; the chosen file is remembered.
QString ChooseChannelFileToSave(QWidget* dialog, const DlgPrompts& prompts, CChannelFilePlace& place);
// A save-file dialog of any title and filter ("label|pattern|...||" pairs) with a default suffix.
QString ChooseChannelListToSave(QWidget* dialog, const DlgPrompts& prompts, const QString& title, const char* filterPairs,
                         const QString& suffix, const QString& defaultPath);
