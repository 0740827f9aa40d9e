#pragma once
// When a ribbon command may run and when it shows a check mark: rules over one snapshot of the
// board, the poller and the frame. Each command's row names its rules; the rules that several
// areas' commands share live here, a rule only one command has stays beside its row. Plain
// C++: tests drive them without a board or a window.
#include <cstdint>

struct CommandState {
    bool identified = false;    // CDevice::m_identified
    bool serviceAccess = false; // CDevice::m_serviceAccess
    int32_t layout = 0;         // board kind whose panes are shown (DeviceType numbering)
    int32_t testState = 0;      // m_testState of the board's status; 0 while no identity is known
    uint16_t errorFlags = 0;    // m_errorFlags of the board's status
    uint16_t mainStatusFlags = 0; // m_statusFlags of MAIN_STATUS
    int32_t mode = 0;           // the poller's ConnectionMode
    int32_t serialBootState = 0; // link state of the serial boot loader; 3 = in contact
    bool statusPaneVisible = false;
    bool inputsOutputsPaneVisible = false;
    bool logPaneVisible = false;
    bool captionBarVisible = false;
    int32_t applicationLook = 0;
    bool documentActive = false;   // a cycle-test document's window is the active one
    bool cycleTestRunning = false; // the cycle test runs
};

// A rule of a command row: whether the command may run, or whether it shows a check mark.
using CommandRule = bool (*)(const CommandState&);

bool WhenIdentified(const CommandState& s);
bool WhenServiceOnMainOrSensor(const CommandState& s);
bool WhenServiceOnMain(const CommandState& s);
bool WhenServiceOnSensor(const CommandState& s);
// Service access on a main board that runs no test.
bool WhenServiceOnMainWithoutTest(const CommandState& s);

// Service access on a main board that runs no test or the command's own test `kTest`, so the
// command stays enabled while its dialog holds the board in that test.
template <int32_t kTest> bool WhenServiceOnMainInTest(const CommandState& s)
{
    return WhenServiceOnMain(s) && (s.testState == 0 || s.testState == kTest);
}
