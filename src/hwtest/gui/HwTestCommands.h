#pragma once
// The ribbon's hardware test commands whose dialogs exist; each runs its dialog in its test
// mode (RunTestModeDialog).
class CCommandTable;

void RegisterHwTestCommands(CCommandTable& table);
