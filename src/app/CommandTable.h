#pragma once
// Every command of the main frame as a QAction carrying its id, text, icon and tooltip (bold
// title, then a description). Enabling and check marks come from CommandEnabled and
// CommandChecked only; a command whose dialog this version lacks stays disabled and says so.
#include <QObject>
#include <QHash>

#include "widgets/IconFactory.h"

class QAction;
struct CommandState;

struct CommandInfo {
    int id;
    const char* text;     // menu and tooltip title
    const char* label;    // ribbon label; "\n" splits a large button's label in two lines
    const char* description;
    IconId icon;
    bool available;       // false: the dialog behind it is not part of this version
    bool checkable;
};

class CCommandTable final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kNotAvailable = "Not available in this version";

    explicit CCommandTable(QObject* parent = nullptr);

    QAction* Action(int id) const { return m_actions.value(id); }
    const CommandInfo* Info(int id) const;
    QList<int> Ids() const { return m_actions.keys(); }
    // Enabled and checked states of every action from one snapshot.
    void Update(const CommandState& state);

signals:
    void Triggered(int id);

private:
    QHash<int, QAction*> m_actions;
};
