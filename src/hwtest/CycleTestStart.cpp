/*
 * Holds the fixed choice tables for the relay change rate and the relay order. It turns
 * CYCLE_TEST_SETTINGS into a duration, a start check and a CycleTestPlan. PlanCycleTest makes no
 * checks of its own: an out-of-range rate index simply gives period 0.
 */
#include "hwtest/CycleTestStart.h"

const std::array<RelayChangeRate, 5>& RelayChangeRates()
{
    static const std::array<RelayChangeRate, 5> rates = {{
        {"Not Testing", 0},
        {"Once per second", 1000},
        {"Once every 10 seconds", 10000},
        {"Once every 30 seconds", 30000},
        {"Once per minute", 60000},
    }};
    return rates;
}

const std::array<const char*, 3>& RelayOrders()
{
    static const std::array<const char*, 3> orders = {"Sequential", "Random", "All At Once"};
    return orders;
}

namespace {

int64_t PeriodMs(int32_t rateIndex)
{
    const auto& rates = RelayChangeRates();
    // An out-of-range index gives 0, the same as "Not Testing", so one test in CheckCycleTestStart
    // refuses both. For example, index 2 gives 10000, while -1 or 7 gives 0.
    return rateIndex >= 0 && static_cast<std::size_t>(rateIndex) < rates.size() ? rates[rateIndex].periodMs : 0;
}

} // namespace

int64_t CycleTestDurationMs(const CYCLE_TEST_SETTINGS& s)
{
    // Each part is widened before multiplying: 30 days is 30 x 1440 x 60000 = 2,592,000,000 ms,
    // which is above the int32 maximum.
    return (int64_t{s.m_days} * 1440 + int64_t{s.m_hours} * 60 + int64_t{s.m_minutes}) * 60000;
}

std::optional<CycleTestProblem> CheckCycleTestStart(CycleTestKind kind, const CYCLE_TEST_SETTINGS& s)
{
    // A negative part would shorten the test behind the technician's back, and a negative total
    // would "finish" a test that never ran.
    if (s.m_days < 0)
        return CycleTestProblem{CycleTestField::Days, kEnterTestDurationText};
    if (s.m_hours < 0)
        return CycleTestProblem{CycleTestField::Hours, kEnterTestDurationText};
    if (s.m_minutes < 0)
        return CycleTestProblem{CycleTestField::Minutes, kEnterTestDurationText};
    // This is reached only with all three parts non-negative, so a zero total means each is 0; the
    // Days field takes the focus.
    if (CycleTestDurationMs(s) == 0)
        return CycleTestProblem{CycleTestField::Days, kEnterTestDurationText};
    if (kind != CycleTestKind::Relay)
        return std::nullopt;
    if (PeriodMs(s.m_changeRate) == 0)
        return CycleTestProblem{CycleTestField::ChangeRate, kSelectRelayChangeRateText};
    if (s.m_relayOrder < 0 || static_cast<std::size_t>(s.m_relayOrder) >= RelayOrders().size())
        return CycleTestProblem{CycleTestField::RelayOrder, kSelectRelayOrderText};
    return std::nullopt;
}

CycleTestPlan PlanCycleTest(CycleTestKind kind, const CYCLE_TEST_SETTINGS& s)
{
    const bool relay = kind == CycleTestKind::Relay;
    // A non-relay kind gets period 0 and order 0 whatever the settings hold.
    return {kind, CycleTestDurationMs(s), relay ? PeriodMs(s.m_changeRate) : 0, relay ? s.m_relayOrder : 0};
}
