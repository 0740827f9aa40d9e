#pragma once
// The Calibrate tab's commands of the calibration area: the channel selection, fresh-air and gas
// adjustment, and the 4-20 mA input and output calibration.
class CCommandTable;

void RegisterCalibrationCommands(CCommandTable& table);
