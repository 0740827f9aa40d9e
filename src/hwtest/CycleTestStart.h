#pragma once
// The rules a cycle test is started by, shared by the views' Start command and olvane-cli: the
// duration must be positive, a relay test needs a change rate, and what a start runs is the
// plan made of the settings in 64-bit milliseconds.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "hwtest/OlvaneDoc.h"

inline constexpr char kEnterTestDurationText[] = "Enter the Test Duration.";
inline constexpr char kSelectRelayChangeRateText[] = "Select the Relay Change Rate";
inline constexpr char kSelectRelayOrderText[] = "Select the Relay Order";

struct RelayChangeRate {
    const char* text;
    int64_t periodMs; // 0: the relays are not changed
};
// The relay change rate choices by index: "Not Testing", "Once per second", ...
const std::array<RelayChangeRate, 5>& RelayChangeRates();

enum RelayOrder : int32_t {
    RELAY_ORDER_SEQUENTIAL = 0,
    RELAY_ORDER_RANDOM = 1,
    RELAY_ORDER_ALL_AT_ONCE = 2,
};
// The relay order choices by index: "Sequential", "Random", "All At Once".
const std::array<const char*, 3>& RelayOrders();

// The settings' field a check refused, for the view to focus.
enum class CycleTestField { Days, Hours, Minutes, ChangeRate, RelayOrder };

struct CycleTestProblem {
    CycleTestField field;
    std::string message;
};

// What a start runs.
struct CycleTestPlan {
    CycleTestKind kind;
    int64_t durationMs;
    int64_t periodMs; // relay tests only; 0 for the other kinds
    int32_t relayOrder;
};

// (days x 1440 + hours x 60 + minutes) x 60000, in 64 bits: 30 days and more are exact.
int64_t CycleTestDurationMs(const CYCLE_TEST_SETTINGS& settings);

// The first thing that keeps `settings` from starting, in the order the Start command checks:
// a duration that is not positive (a negative days, hours or minutes value among them), then for
// a relay test a change rate that changes nothing, then an order that is not one of the three.
std::optional<CycleTestProblem> CheckCycleTestStart(CycleTestKind kind, const CYCLE_TEST_SETTINGS& settings);
// The plan of settings that passed CheckCycleTestStart.
CycleTestPlan PlanCycleTest(CycleTestKind kind, const CYCLE_TEST_SETTINGS& settings);
