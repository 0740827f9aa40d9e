#pragma once
// When a command of the main frame may run and when it shows a check mark, decided in one
// place from a snapshot of the board, the poller and the frame. Plain C++: tests drive it
// without a board or a window.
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
};

bool CommandEnabled(int id, const CommandState& s);
// Whether the command shows a check mark; false for commands that never do.
bool CommandChecked(int id, const CommandState& s);
