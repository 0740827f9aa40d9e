/*
 * Registers the frame-level rows of the ribbon: manual, about, exit, the pane and caption-bar
 * toggles, layout reset, the look choices and two rows without handlers. Handlers reach the main
 * frame through CMainFrame::Of on the command context. The toggles take their check state from the
 * matching CommandState field, so the mark follows the next snapshot rather than the click itself.
 * The look commands come from two templates instantiated per id: one compares the snapshot's look
 * with the id, and the other applies that look.
 */
#include "app/FrameCommands.h"

#include "app/CaptionBar.h"
#include "app/MainFrame.h"
#include "app/ManualOpener.h"
#include "app/OutputWnd.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

using I = IconId;

void ToggleStatusPane(const CommandContext& c)
{
    CMainFrame& frame = CMainFrame::Of(c);
    // Toggles the first pane of the layout now shown. The inputs and outputs command toggles the
    // second.
    frame.TogglePane(frame.Panes(frame.Layout())[0]);
}

void ToggleInputsOutputsPane(const CommandContext& c)
{
    CMainFrame& frame = CMainFrame::Of(c);
    frame.TogglePane(frame.Panes(frame.Layout())[1]);
}

void ToggleLog(const CommandContext& c)
{
    COutputWnd* log = CMainFrame::Of(c).LogPane();
    // Visibility flips from the widget's actual state, not from the check mark, so one click
    // always reverses what is on screen.
    log->setVisible(!log->isVisible());
}

void ToggleCaptionBar(const CommandContext& c)
{
    CCaptionBar* caption = CMainFrame::Of(c).CaptionBar();
    caption->setVisible(!caption->isVisible());
}

void ShowManual(const CommandContext& c)
{
    const MainFrameContext& frame = CMainFrame::Of(c).Context();
    // The opener is a child of the window and deletes itself once it finishes. Capturing ask by
    // copy lets the Failed warning, shown with a single OK button, run without the CommandContext.
    auto* opener = new CManualOpener(frame.manualOpener, c.window);
    QObject::connect(opener, &CManualOpener::Failed, c.window,
                     [ask = c.ask](const QString& text) { ask(QMessageBox::Warning, text, QMessageBox::Ok); });
    QObject::connect(opener, &CManualOpener::Finished, opener, &QObject::deleteLater);
    opener->Open(frame.manualPath);
}

void ShowAbout(const CommandContext& c)
{
    // showAbout may be empty, and then the command does nothing.
    if (const auto& showAbout = CMainFrame::Of(c).Context().showAbout)
        showAbout();
}

// Each look id gets its own check rule and handler from these templates, so the three look rows
// differ only in the id they pass.
template <int kLook> bool LookShown(const CommandState& s) { return s.applicationLook == kLook; }
template <int kLook> void ApplyLook(const CommandContext& c) { CMainFrame::Of(c).ApplyLook(kLook); }

} // namespace

// The Relays Deact and Sensors rows have no handler and end with a true that no other row sets. Of
// the two, only Relays Deact has an enable rule, WhenServiceOnSensor. Exit closes the window named
// by the command context.
void RegisterFrameCommands(CCommandTable& table)
{
    // clang-format off
    const CommandInfo rows[] = {
        {ID_BUTTON_MANUAL, "Manual", "Manual", "Open the tester manual.", I::Manual, nullptr, nullptr, ShowManual},
        {ID_APP_ABOUT, "&About QEL Olvane...", "About", "Show the program's name, version and credits.", I::About, nullptr, nullptr, ShowAbout},
        {ID_APP_EXIT, "E&xit", "Exit", "Close the program.", I::Exit, nullptr, nullptr, [](const CommandContext& c) { c.window->close(); }},
        {ID_COMBO_RELAYS_DEACT, "Relays Deact", "Relays Deact", "Modes in which the sensor card deactivates its relays.", I::Relays, WhenServiceOnSensor, nullptr, {}, true},
        {ID_VIEW_DEVICE_STATUS, "Device Status", "Device Status", "Show or hide the status pane of the board.", I::StatusPane,
         nullptr, [](const CommandState& s) { return s.statusPaneVisible; }, ToggleStatusPane},
        {ID_VIEW_INPUTS_OUTPUTS, "Inputs and Outputs", "Inputs and Outputs", "Show or hide the inputs and outputs pane of the board.", I::InputsOutputsPane,
         nullptr, [](const CommandState& s) { return s.inputsOutputsPaneVisible; }, ToggleInputsOutputsPane},
        {ID_VIEW_LOG, "Log", "Log", "Show or hide the log pane.", I::LogPane,
         nullptr, [](const CommandState& s) { return s.logPaneVisible; }, ToggleLog},
        {ID_VIEW_CAPTION_BAR, "Caption Bar", "Caption Bar", "Show or hide the bar with the device list.", I::CaptionBar,
         nullptr, [](const CommandState& s) { return s.captionBarVisible; }, ToggleCaptionBar},
        {ID_COMBO_SENSORS, "Sensors", "Sensors", "Which group of sensors the sensors pane shows.", I::ChannelSettings, nullptr, nullptr, {}, true},
        {ID_BUTTON_WINDOW_RESET_LAYOUT, "Reset Layout", "Reset\nLayout", "Put the panes of this board kind back in their default places.", I::ResetLayout,
         nullptr, nullptr, [](const CommandContext& c) { CMainFrame::Of(c).ResetLayout(); }},
        {ID_VIEW_APPLOOK_SYSTEM, "System Style", "System", "Use the desktop's own look.", I::Look,
         nullptr, LookShown<ID_VIEW_APPLOOK_SYSTEM>, ApplyLook<ID_VIEW_APPLOOK_SYSTEM>},
        {ID_VIEW_APPLOOK_VS_2008, "Light Style", "Light", "Use the light look.", I::Look,
         nullptr, LookShown<ID_VIEW_APPLOOK_VS_2008>, ApplyLook<ID_VIEW_APPLOOK_VS_2008>},
        {ID_VIEW_APPLOOK_DARK, "Dark Style", "Dark", "Use the dark look.", I::Look,
         nullptr, LookShown<ID_VIEW_APPLOOK_DARK>, ApplyLook<ID_VIEW_APPLOOK_DARK>},
    };
    // clang-format on
    for (const CommandInfo& row : rows)
        table.Add(row);
}
