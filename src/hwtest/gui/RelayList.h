#pragma once
// The "Inactive" / "Activated" drop-down list of one relay, as both relay dialogs show it.
#include <QString>

class QComboBox;
class QWidget;

// A list named `name` with the two items, "Inactive" at index 0.
QComboBox* MakeRelayList(const QString& name, QWidget* parent = nullptr);
// Shows `activated` without emitting the list's signals.
void ShowRelayState(QComboBox* list, bool activated);
