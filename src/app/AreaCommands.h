#pragma once
// Every ribbon command of the program. Each area with commands has one Register...Commands
// function, called here once for the frame's command table; the area's rows, rules and
// handlers stay in the area, and the frame knows none of them.
//
// An explicit list, where olvane-cli's commands register themselves from static objects: the
// areas' Qt code is the static library olvane_gui, and the linker leaves out an object file
// that nothing refers to, so a file that only registered itself would lose its commands
// without a word. Tests build a table of exactly the rows they name.
class CCommandTable;

void RegisterAreaCommands(CCommandTable& table);
