#pragma once
// The clock's ribbon command: "Set Clock..." opens the clock dialog.
class CCommandTable;

void RegisterClockCommands(CCommandTable& table);
