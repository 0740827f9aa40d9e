// The rules a cycle test is started by, in the order the Start command checks them.
#include <gtest/gtest.h>

#include "hwtest/CycleTestStart.h"

namespace {

// Builds the settings positionally in the order days, hours, minutes, change rate, relay order.
// The default rate of 1 and order of 0 are accepted values for a relay test.
CYCLE_TEST_SETTINGS Settings(int32_t days, int32_t hours, int32_t minutes, int32_t rate = 1, int32_t order = 0)
{
    return {days, hours, minutes, rate, order};
}

TEST(CycleTestStart, RefusalsAndTheFieldTheyPointAt)
{
    // A `field` of nullopt means the start is accepted and `message` is not looked at.
    const struct {
        CycleTestKind kind;
        CYCLE_TEST_SETTINGS settings;
        std::optional<CycleTestField> field;
        const char* message;
    } cases[] = {
        {CycleTestKind::Main, Settings(0, 1, 0), std::nullopt, ""},
        {CycleTestKind::Main, Settings(0, 0, 0), CycleTestField::Days, "Enter the Test Duration."},
        // Negative parts are refused even when the total is positive or zero.
        {CycleTestKind::Sensor, Settings(-1, 0, 0), CycleTestField::Days, "Enter the Test Duration."},
        {CycleTestKind::Sensor, Settings(1, -1, 0), CycleTestField::Hours, "Enter the Test Duration."},
        {CycleTestKind::Wireless, Settings(0, 1, -60), CycleTestField::Minutes, "Enter the Test Duration."},
        {CycleTestKind::Main, Settings(-1, 24, 0), CycleTestField::Days, "Enter the Test Duration."},
        // The duration comes first, then the change rate.
        {CycleTestKind::Relay, Settings(0, 0, 0, 0), CycleTestField::Days, "Enter the Test Duration."},
        {CycleTestKind::Relay, Settings(0, 1, 0, 0), CycleTestField::ChangeRate, "Select the Relay Change Rate"},
        {CycleTestKind::Relay, Settings(0, 1, 0, 5), CycleTestField::ChangeRate, "Select the Relay Change Rate"},
        {CycleTestKind::Relay, Settings(0, 1, 0, -1), CycleTestField::ChangeRate, "Select the Relay Change Rate"},
        {CycleTestKind::Relay, Settings(0, 1, 0, 4, 3), CycleTestField::RelayOrder, "Select the Relay Order"},
        {CycleTestKind::Relay, Settings(0, 1, 0, 4, 2), std::nullopt, ""},
        // Only a relay test looks at the rate and the order.
        {CycleTestKind::Main, Settings(0, 1, 0, 0, 9), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(KindName(c.kind)) + " " + std::to_string(c.settings.m_days) + "/" +
                     std::to_string(c.settings.m_hours) + "/" + std::to_string(c.settings.m_minutes) + " rate " +
                     std::to_string(c.settings.m_changeRate) + " order " + std::to_string(c.settings.m_relayOrder));
        const auto problem = CheckCycleTestStart(c.kind, c.settings);
        // The test asserts that a problem exists before it dereferences `c.field` below.
        ASSERT_EQ(problem.has_value(), c.field.has_value());
        if (problem) {
            EXPECT_EQ(problem->field, *c.field);
            EXPECT_EQ(problem->message, c.message);
        }
    }
}

TEST(CycleTestStart, PlansTakeTheRatesPeriodAndTheOrder)
{
    // The array is indexed by rate. Only indexes 1 to 4 are used in the loop, since a relay test
    // refuses rate 0.
    const int64_t periods[] = {0, 1000, 10000, 30000, 60000};
    for (int32_t rate = 1; rate <= 4; ++rate) {
        const CycleTestPlan plan = PlanCycleTest(CycleTestKind::Relay, Settings(0, 0, 5, rate, 1));
        // Five minutes give 5 × 60,000 = 300,000 ms, whatever the rate.
        EXPECT_EQ(plan.durationMs, 300'000);
        EXPECT_EQ(plan.periodMs, periods[rate]);
        EXPECT_EQ(plan.relayOrder, 1);
    }
    // A main test given rate 4 and order 2 plans with period 0 and order 0, so a non-relay test
    // drops both values.
    const CycleTestPlan main = PlanCycleTest(CycleTestKind::Main, Settings(0, 0, 5, 4, 2));
    EXPECT_EQ(main.periodMs, 0) << "timing only";
    EXPECT_EQ(main.relayOrder, 0);
    EXPECT_STREQ(RelayChangeRates()[0].text, "Not Testing");
    EXPECT_STREQ(RelayChangeRates()[4].text, "Once per minute");
    // Index 2 is the largest order accepted; order 3 is refused in the table above.
    EXPECT_STREQ(RelayOrders()[2], "All At Once");
}

} // namespace
