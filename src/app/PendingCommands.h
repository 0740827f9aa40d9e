#pragma once
// The commands whose dialogs are not part of this version: their rows hold the texts, icons and
// rules but no handler, so they stay disabled and their tooltips say so. When an area's dialog
// lands, its row moves to that area's Register...Commands with a handler.
class CCommandTable;

void RegisterPendingCommands(CCommandTable& table);
