#pragma once
// The channel dialogs' ribbon commands: the channel settings and the channel calibration
// data dialogs.
class CCommandTable;

void RegisterChannelCommands(CCommandTable& table);
