#pragma once
// The board actions of the ribbon that need no dialog: reboot, hang, power down, low power,
// the alarm actions, and the factory resets that ask first.
class CCommandTable;

void RegisterBoardCommands(CCommandTable& table);
