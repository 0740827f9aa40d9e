#pragma once
// The ribbon's cycle-test commands: new documents of each board kind, Open, Save, Save As, the
// recent files, and Start and Stop of the cycle test.
class CCommandTable;

void RegisterCycleTestCommands(CCommandTable& table);
