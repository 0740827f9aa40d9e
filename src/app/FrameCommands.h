#pragma once
// The frame's own commands: help and exit of the application menu, the panes, the caption bar,
// the layout and the looks, and the ribbon's two combo boxes.
class CCommandTable;

void RegisterFrameCommands(CCommandTable& table);
