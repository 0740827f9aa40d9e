#pragma once
// What both relay dialogs show alike: the "Inactive" / "Activated" drop-down list of one relay,
// and the buttons "Deactivate All" and "Activate All".
#include <QString>
#include <functional>

class QComboBox;
class QHBoxLayout;
class QPushButton;
class QWidget;

// A list named `name` with the two items, "Inactive" at index 0.
QComboBox* MakeRelayList(const QString& name, QWidget* parent = nullptr);
// Shows `activated` without emitting the list's signals.
void ShowRelayState(QComboBox* list, bool activated);

struct RelayAllButtons {
    QPushButton* deactivateAll;
    QPushButton* activateAll;
    QHBoxLayout* row; // the two side by side, for the dialog's layout
};
// Each button runs its action, then `refresh`; neither takes Enter from the dialog's default.
RelayAllButtons MakeRelayAllButtons(QWidget* parent, const std::function<void()>& deactivateAll,
                                    const std::function<void()>& activateAll, const std::function<void()>& refresh);
