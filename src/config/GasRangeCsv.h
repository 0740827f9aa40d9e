#pragma once
// The list of every gas range's channel defaults ("List..." of the channel settings dialog and
// `olvane-cli gas-ranges`), one line per gas range in the order of the gas range combo.
#include <optional>
#include <string>

#include "base/Error.h"

class CGasTables;

inline constexpr const char* kGasRangeCsvTitle = "Create Sensor Default Configuration List";
inline constexpr const char* kGasRangeCsvFilter = "Sensor Config (*.csv)|*.csv|All Files (*.*)|*.*||";
inline constexpr const char* kGasRangeCsvBaseName = "SensorDefaultConfigurationList";
inline constexpr const char* kGasRangeCsvExtension = "csv";

// The whole file, lines ended by CRLF. A field holding a comma, a quote or a line break (a
// custom name can) is quoted, its quotes doubled, so the columns stay where they belong.
std::string GasRangeCsvText(const CGasTables& tables);

// "Failed to open file." when the file cannot be written; an old file stays as it was.
std::optional<CError> WriteGasRangeCsv(const CGasTables& tables, const std::string& path);
