#pragma once
// The status display's ribbon command: "Device Info..." opens the device information dialog.
class CCommandTable;

void RegisterPanesCommands(CCommandTable& table);
