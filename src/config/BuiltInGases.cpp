#include "config/BuiltInGases.h"

#include <array>

namespace {

constexpr std::array<std::string_view, kBuiltInGasCount> kGasNames{
    "Acetone", "Ammonia", "Arsine", "Carbon Dioxide", "Carbon Monoxide", "Chlorine", "Chlorine Dioxide",
    "Combustible Gas", "Diborane", "Ethanol", "Ethylene Oxide", "Fluorine", "Germane", "Hexane",
    "Hydrocarbons", "Hydrogen", "Hydrogen Bromide", "Hydrogen Chloride", "Hydrogen Cyanide",
    "Hydrogen Fluoride", "Hydrogen Sulfide", "Isobutane", "Isopropanol", "Methane", "Methanol",
    "Methyl Mercaptan", "Nitric Oxide", "Nitrogen Dioxide", "Oxygen", "Ozone", "Pentane", "Phosphine",
    "Propane", "R410A", "R1234YF", "R32", "Silane", "Styrene", "Sulfur Dioxide", "VOC"
};

constexpr std::array<std::string_view, kBuiltInUnitCount> kUnitNames{"% LEL", "ppm", "% VOL"};

// Head, gas index, unit index, format, range; the gas range index is the position.
constexpr std::array<GAS_RANGE, kBuiltInGasRangeCount> kGasRanges{{
    {3, 1, 1, 2, 75000}, // 0 Ammonia ppm
    {3, 2, 1, 4, 200}, // 1 Arsine ppm
    {3, 2, 1, 3, 1500}, // 2 Arsine ppm
    {3, 3, 2, 3, 5000}, // 3 Carbon Dioxide % VOL
    {3, 3, 2, 2, 50000}, // 4 Carbon Dioxide % VOL
    {3, 3, 2, 1, 100000}, // 5 Carbon Dioxide % VOL
    {3, 3, 1, 0, 5000000}, // 6 Carbon Dioxide ppm
    {3, 4, 1, 1, 300000}, // 7 Carbon Monoxide ppm
    {3, 5, 1, 3, 3000}, // 8 Chlorine ppm
    {3, 5, 1, 2, 10000}, // 9 Chlorine ppm
    {3, 13, 0, 1, 100000}, // 10 Hexane % LEL
    {3, 14, 0, 1, 100000}, // 11 Hydrocarbons % LEL
    {3, 15, 0, 1, 100000}, // 12 Hydrogen % LEL
    {3, 20, 1, 1, 100000}, // 13 Hydrogen Sulfide ppm
    {3, 21, 0, 1, 100000}, // 14 Isobutane % LEL
    {3, 23, 0, 1, 100000}, // 15 Methane % LEL
    {3, 26, 1, 1, 100000}, // 16 Nitric Oxide ppm
    {3, 27, 1, 2, 15000}, // 17 Nitrogen Dioxide ppm
    {3, 28, 2, 2, 25000}, // 18 Oxygen % VOL
    {3, 31, 1, 3, 1000}, // 19 Phosphine ppm
    {3, 32, 0, 1, 100000}, // 20 Propane % LEL
    {3, 36, 1, 2, 15000}, // 21 Silane ppm
    {3, 38, 1, 3, 6000}, // 22 Sulfur Dioxide ppm
    {3, 38, 1, 2, 10000}, // 23 Sulfur Dioxide ppm
    {0, 1, 1, 2, 75000}, // 24 Ammonia ppm
    {0, 2, 1, 3, 1500}, // 25 Arsine ppm
    {0, 4, 1, 1, 300000}, // 26 Carbon Monoxide ppm
    {0, 5, 1, 3, 3000}, // 27 Chlorine ppm
    {0, 5, 1, 2, 10000}, // 28 Chlorine ppm
    {0, 6, 1, 3, 1000}, // 29 Chlorine Dioxide ppm
    {0, 18, 1, 2, 15000}, // 30 Hydrogen Cyanide ppm
    {0, 20, 1, 1, 100000}, // 31 Hydrogen Sulfide ppm
    {0, 31, 1, 3, 1000}, // 32 Phosphine ppm
    {0, 38, 1, 3, 6000}, // 33 Sulfur Dioxide ppm
    {0, 38, 1, 2, 10000}, // 34 Sulfur Dioxide ppm
    {1, 28, 2, 2, 25000}, // 35 Oxygen % VOL
    {2, 0, 0, 1, 100000}, // 36 Acetone % LEL
    {2, 3, 2, 3, 5000}, // 37 Carbon Dioxide % VOL
    {2, 3, 2, 2, 50000}, // 38 Carbon Dioxide % VOL
    {2, 3, 2, 1, 100000}, // 39 Carbon Dioxide % VOL
    {2, 3, 1, 0, 5000000}, // 40 Carbon Dioxide ppm
    {2, 9, 0, 1, 100000}, // 41 Ethanol % LEL
    {2, 13, 0, 1, 100000}, // 42 Hexane % LEL
    {2, 14, 0, 1, 100000}, // 43 Hydrocarbons % LEL
    {2, 15, 0, 1, 100000}, // 44 Hydrogen % LEL
    {2, 21, 0, 1, 100000}, // 45 Isobutane % LEL
    {2, 22, 0, 1, 100000}, // 46 Isopropanol % LEL
    {2, 23, 0, 1, 100000}, // 47 Methane % LEL
    {2, 24, 0, 1, 100000}, // 48 Methanol % LEL
    {2, 30, 0, 1, 100000}, // 49 Pentane % LEL
    {2, 32, 0, 1, 100000}, // 50 Propane % LEL
    {2, 37, 0, 1, 100000}, // 51 Styrene % LEL
    {4, 1, 1, 2, 75000}, // 52 Ammonia ppm
    {4, 2, 1, 3, 1500}, // 53 Arsine ppm
    {4, 3, 2, 3, 5000}, // 54 Carbon Dioxide % VOL
    {4, 3, 2, 2, 50000}, // 55 Carbon Dioxide % VOL
    {4, 3, 2, 1, 100000}, // 56 Carbon Dioxide % VOL
    {4, 3, 1, 0, 5000000}, // 57 Carbon Dioxide ppm
    {4, 4, 1, 1, 100000}, // 58 Carbon Monoxide ppm
    {4, 4, 1, 1, 200000}, // 59 Carbon Monoxide ppm
    {4, 4, 1, 1, 300000}, // 60 Carbon Monoxide ppm
    {4, 5, 1, 3, 3000}, // 61 Chlorine ppm
    {4, 5, 1, 2, 10000}, // 62 Chlorine ppm
    {4, 6, 1, 3, 1000}, // 63 Chlorine Dioxide ppm
    {4, 13, 0, 1, 100000}, // 64 Hexane % LEL
    {4, 14, 0, 1, 100000}, // 65 Hydrocarbons % LEL
    {4, 15, 0, 1, 100000}, // 66 Hydrogen % LEL
    {4, 18, 1, 2, 15000}, // 67 Hydrogen Cyanide ppm
    {4, 20, 1, 1, 100000}, // 68 Hydrogen Sulfide ppm
    {4, 21, 0, 1, 100000}, // 69 Isobutane % LEL
    {4, 23, 2, 3, 5000}, // 70 Methane % VOL
    {4, 23, 0, 1, 100000}, // 71 Methane % LEL
    {4, 23, 2, 1, 100000}, // 72 Methane % VOL
    {4, 23, 1, 0, 8980000}, // 73 Methane ppm
    {4, 26, 1, 1, 100000}, // 74 Nitric Oxide ppm
    {4, 28, 2, 2, 25000}, // 75 Oxygen % VOL
    {4, 31, 1, 3, 1000}, // 76 Phosphine ppm
    {4, 32, 0, 1, 100000}, // 77 Propane % LEL
    {4, 38, 1, 3, 6000}, // 78 Sulfur Dioxide ppm
    {5, 1, 1, 1, 100000}, // 79 Ammonia ppm
    {5, 1, 1, 1, 200000}, // 80 Ammonia ppm
    {5, 1, 1, 1, 400000}, // 81 Ammonia ppm
    {5, 2, 1, 3, 1000}, // 82 Arsine ppm
    {5, 3, 2, 3, 5000}, // 83 Carbon Dioxide % VOL
    {5, 4, 1, 1, 300000}, // 84 Carbon Monoxide ppm
    {5, 5, 1, 3, 3000}, // 85 Chlorine ppm
    {5, 5, 1, 3, 10000}, // 86 Chlorine ppm
    {5, 5, 1, 3, 20000}, // 87 Chlorine ppm
    {5, 6, 1, 3, 1000}, // 88 Chlorine Dioxide ppm
    {5, 6, 1, 3, 5000}, // 89 Chlorine Dioxide ppm
    {5, 7, 0, 1, 100000}, // 90 Combustible Gas % LEL
    {5, 10, 1, 3, 10000}, // 91 Ethylene Oxide ppm
    {5, 16, 1, 1, 30000}, // 92 Hydrogen Bromide ppm
    {5, 17, 1, 2, 30000}, // 93 Hydrogen Chloride ppm
    {5, 18, 1, 2, 30000}, // 94 Hydrogen Cyanide ppm
    {5, 19, 1, 2, 10000}, // 95 Hydrogen Fluoride ppm
    {5, 20, 1, 1, 100000}, // 96 Hydrogen Sulfide ppm
    {5, 26, 1, 1, 100000}, // 97 Nitric Oxide ppm
    {5, 25, 1, 2, 10000}, // 98 Methyl Mercaptan ppm
    {5, 28, 2, 2, 25000}, // 99 Oxygen % VOL
    {5, 31, 1, 3, 5000}, // 100 Phosphine ppm
    {5, 33, 1, 1, 2000000}, // 101 R410A ppm
    {5, 34, 1, 1, 2000000}, // 102 R1234YF ppm
    {5, 35, 1, 1, 2000000}, // 103 R32 ppm
    {5, 38, 1, 3, 20000}, // 104 Sulfur Dioxide ppm
    {6, 7, 1, 2, 10000}, // 105 Combustible Gas ppm
    {6, 7, 1, 2, 20000}, // 106 Combustible Gas ppm
    {6, 7, 1, 2, 30000}, // 107 Combustible Gas ppm
    {6, 7, 1, 2, 50000}, // 108 Combustible Gas ppm
    {6, 7, 1, 1, 100000}, // 109 Combustible Gas ppm
    {6, 7, 1, 1, 200000}, // 110 Combustible Gas ppm
    {6, 7, 1, 1, 500000}, // 111 Combustible Gas ppm
    {6, 7, 1, 1, 1000000}, // 112 Combustible Gas ppm
    {6, 7, 1, 1, 2000000}, // 113 Combustible Gas ppm
}};

// Searched in this order; the first row with the gas, unit and range wins.
constexpr ALARM_DEFAULTS kAlarmDefaults[] = {
    {1, 1, 75000, {12000, 25000, 50000}}, // Ammonia ppm
    {1, 1, 100000, {12000, 25000, 50000}}, // Ammonia ppm
    {1, 1, 200000, {25000, 35000, 50000}}, // Ammonia ppm
    {1, 1, 400000, {35000, 300000, 300000}}, // Ammonia ppm
    {2, 1, 200, {50, 100, 150}}, // Arsine ppm
    {2, 1, 1000, {200, 500, 1000}}, // Arsine ppm
    {2, 1, 1500, {200, 500, 1000}}, // Arsine ppm
    {3, 1, 5000000, {2500000, 5000000, 5000000}}, // Carbon Dioxide ppm
    {3, 2, 5000, {500, 3000, 5000}}, // Carbon Dioxide % VOL
    {3, 2, 50000, {50000, 50000, 50000}}, // Carbon Dioxide % VOL
    {3, 2, 100000, {100000, 100000, 100000}}, // Carbon Dioxide % VOL
    {4, 1, 100000, {25000, 50000, 100000}}, // Carbon Monoxide ppm
    {4, 1, 200000, {25000, 50000, 100000}}, // Carbon Monoxide ppm
    {4, 1, 300000, {25000, 50000, 100000}}, // Carbon Monoxide ppm
    {5, 1, 3000, {500, 1000, 2000}}, // Chlorine ppm
    {5, 1, 10000, {1000, 3000, 5000}}, // Chlorine ppm
    {5, 1, 20000, {1000, 3000, 10000}}, // Chlorine ppm
    {6, 1, 1000, {100, 300, 300}}, // Chlorine Dioxide ppm
    {6, 1, 5000, {1000, 3000, 3000}}, // Chlorine Dioxide ppm
    {7, 0, 100000, {10000, 20000, 50000}}, // Combustible Gas % LEL
    {7, 1, 10000, {1000, 1500, 1600}}, // Combustible Gas ppm
    {7, 1, 20000, {2000, 3000, 3000}}, // Combustible Gas ppm
    {7, 1, 30000, {2000, 3000, 3000}}, // Combustible Gas ppm
    {7, 1, 50000, {5000, 7500, 7500}}, // Combustible Gas ppm
    {7, 1, 100000, {10000, 15000, 15000}}, // Combustible Gas ppm
    {7, 1, 200000, {20000, 30000, 30000}}, // Combustible Gas ppm
    {7, 1, 500000, {50000, 75000, 75000}}, // Combustible Gas ppm
    {7, 1, 1000000, {100000, 150000, 150000}}, // Combustible Gas ppm
    {7, 1, 2000000, {200000, 300000, 300000}}, // Combustible Gas ppm
    {16, 1, 30000, {2000, 5000, 30000}}, // Hydrogen Bromide ppm
    {17, 1, 30000, {5000, 10000, 10000}}, // Hydrogen Chloride ppm
    {18, 1, 3000, {500, 1000, 2000}}, // Hydrogen Cyanide ppm
    {18, 1, 15000, {5000, 10000, 15000}}, // Hydrogen Cyanide ppm
    {18, 1, 30000, {5000, 10000, 15000}}, // Hydrogen Cyanide ppm
    {18, 1, 100000, {10000, 50000, 75000}}, // Hydrogen Cyanide ppm
    {10, 1, 10000, {1000, 3000, 5000}}, // Ethylene Oxide ppm
    {19, 1, 10000, {3000, 6000, 6000}}, // Hydrogen Fluoride ppm
    {15, 0, 100000, {10000, 20000, 50000}}, // Hydrogen % LEL
    {20, 1, 100000, {10000, 50000, 75000}}, // Hydrogen Sulfide ppm
    {23, 1, 8980000, {5000000, 8000000, 8000000}}, // Methane ppm
    {23, 2, 5000, {500, 2500, 2500}}, // Methane % VOL
    {23, 2, 100000, {100000, 100000, 100000}}, // Methane % VOL
    {25, 1, 10000, {1000, 5000, 10000}}, // Methyl Mercaptan ppm
    {26, 1, 100000, {25000, 50000, 100000}}, // Nitric Oxide ppm
    {27, 1, 15000, {5000, 10000, 10000}}, // Nitrogen Dioxide ppm
    {28, 2, 25000, {19500, 17000, 23500}}, // Oxygen % VOL
    {31, 1, 1000, {100, 300, 600}}, // Phosphine ppm
    {31, 1, 5000, {300, 1000, 1000}}, // Phosphine ppm
    {33, 1, 2000000, {500000, 1000000, 1000000}}, // R410A ppm
    {34, 1, 2000000, {500000, 1000000, 1000000}}, // R1234YF ppm
    {35, 1, 2000000, {500000, 1000000, 1000000}}, // R32 ppm
    {38, 1, 6000, {1000, 2000, 6000}}, // Sulfur Dioxide ppm
    {38, 1, 20000, {2000, 5000, 5000}}, // Sulfur Dioxide ppm
};

} // namespace

std::span<const GAS_RANGE> BuiltInGasRanges() { return kGasRanges; }

std::string_view BuiltInGasName(int index)
{
    return index >= 0 && index < kBuiltInGasCount ? kGasNames[static_cast<std::size_t>(index)] : std::string_view{};
}

std::string_view BuiltInUnitName(int index)
{
    return index >= 0 && index < kBuiltInUnitCount ? kUnitNames[static_cast<std::size_t>(index)] : std::string_view{};
}

std::optional<ALARM_DEFAULTS> FindAlarmDefaults(int gasIndex, int unitIndex, int32_t range)
{
    for (const ALARM_DEFAULTS& row : kAlarmDefaults)
        if (row.m_gasIndex == gasIndex && row.m_unitIndex == unitIndex && row.m_range == range)
            return row;
    return std::nullopt;
}
