#pragma once
// The ribbon's "Device..." and "Hardware...": the configuration and the hardware settings dialog
// of the connected board's kind.
class CCommandTable;

void RegisterBoardConfigurationCommands(CCommandTable& table);
