#pragma once
// How a ribbon command runs a test dialog, the same for every test that has a test number:
//   1. enter the mode with the window live (it repaints; input waits until the board has
//      answered); "Failed to enter test mode" and nothing opens when the board does not follow;
//   2. open the dialog, modal; its CTestModeWatch checks the board's test state every 100 ms;
//   3. leave the mode when the dialog has ended, whichever way: OK, Cancel, close box, Escape,
//      the board's or the connection's loss, the main window closing (the mode is left before
//      the window stops the poller), the program quitting; "Failed to leave test mode" when the
//      board stays.
//
//   RunTestModeDialog(context, TEST_MODE_LEDS, [&](CTestModeSession& session) {
//       return std::make_unique<CDlgSetLedsMain>(session, context.ask, context.window);
//   });
#include <QDialog>
#include <functional>
#include <memory>

#include "hwtest/TestModeSession.h"
#include "widgets/CommandTable.h"

using TestDialogFactory = std::function<std::unique_ptr<QDialog>(CTestModeSession& session)>;

// False when the mode could not be entered (the reason has been shown).
bool RunTestModeDialog(const CommandContext& context, uint32_t mode, const TestDialogFactory& make);

// Ticks `session` until entering or leaving has settled, from the event loop every 10 ms with
// user input held back and the wait cursor shown; warnings go to `prompt`. When no event loop
// can run (the program is quitting) it ticks without one.
TestSessionEvent SettleWithWindowLive(CTestModeSession& session, const CommandPrompt& prompt);
