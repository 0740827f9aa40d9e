#pragma once
// The ribbon row "Hardware Test..." with its handler: the main board's or the sensor card's
// peripheral test, whichever board is connected, in test mode 5.
class CCommandTable;

void RegisterPeripheralTestCommands(CCommandTable& table);
