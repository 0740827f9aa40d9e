#pragma once
// The ribbon's commands. Each area registers one row per command (id, texts, icon, enabling
// rule, check rule, handler) from its own Register...Commands function, and the table gives
// every row a QAction. The frame knows no command by id: it hands the table a snapshot of its
// state to enable the actions, and runs a triggered command with its context.
#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>

#include "widgets/CommandRules.h"
#include "widgets/IconFactory.h"

class CCalibrationChannels;
class CCycleTestDocuments;
class CDevice;
class CFirmwareCommands;
class CGasTables;
class CHardwarePoller;
class QAction;
class QWidget;

// A question or message to the user: returns the button chosen. Tests answer it.
using CommandPrompt =
    std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString&, QMessageBox::StandardButtons)>;

// What a command's handler works with: the main window's poller and board, the window itself
// (the parent of the command's dialogs) and the user.
struct CommandContext {
    CHardwarePoller* poller = nullptr;
    QWidget* window = nullptr;
    CommandPrompt ask;
    QString dataFolder; // with its trailing separator
    // The gas names, units and ranges the whole run shares (the custom ones from the names file).
    CGasTables* gasTables = nullptr;
    // The window's firmware operations; the frame owns them, as it feeds them the firmware
    // notifications.
    CFirmwareCommands* firmware = nullptr;
    // Called once the user has been told to restart the main board into its boot loader (the
    // simulated controller then offers its DFU boot loader).
    std::function<void()> mainBoardBootLoaderStarted;
    // The window's calibration channel selection, which its Calibrate tab marks too.
    CCalibrationChannels* calibrationChannels = nullptr;
    // The window's cycle-test documents and the running test; the frame owns them, as they live
    // in its document area.
    CCycleTestDocuments* documents = nullptr;

    CDevice& Device() const;
};

using CommandHandler = std::function<void(const CommandContext&)>;

struct CommandInfo {
    int id;
    const char* text;        // menu and tooltip title
    const char* label;       // ribbon label; "\n" splits a large button's label in two lines
    const char* description; // tooltip body and status tip
    IconId icon;
    CommandRule enabled = nullptr; // when the command may run; none: always
    CommandRule checked = nullptr; // when it shows a check mark; none: it is not checkable
    // What the command does. None: its dialog is not part of this version, so it stays
    // disabled and its tooltip says so.
    CommandHandler run = {};
    // A ribbon control (a combo box) that acts through its own signals: the row gives it its
    // tooltip and enabling, and it is available without a handler.
    bool control = false;

    bool Available() const { return run || control; }
};

class CCommandTable final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kNotAvailable = "Not available in this version";

    explicit CCommandTable(QObject* parent = nullptr);

    // Adds a command and its action. An id is registered once: a second row for it is a
    // programming error that stops the program at start-up.
    void Add(CommandInfo command);

    QAction* Action(int id) const { return m_actions.value(id); }
    const CommandInfo* Info(int id) const;
    // Every registered id, in the order of registration.
    QList<int> Ids() const;
    // The row's rules in `state`; false for an id nobody registered.
    bool Enabled(int id, const CommandState& state) const;
    bool Checked(int id, const CommandState& state) const;
    // Enabled and checked states of every action from one snapshot.
    void Update(const CommandState& state);
    // Runs the command when it has a handler and its rule allows it in `state`. The rule is
    // checked again here: a shortcut or a stale button must not act. False when it did not run.
    bool Run(int id, const CommandState& state, const CommandContext& context) const;

signals:
    void Triggered(int id);

private:
    std::deque<CommandInfo> m_rows; // a deque: rows keep their place as more are added
    QHash<int, QAction*> m_actions;
};
