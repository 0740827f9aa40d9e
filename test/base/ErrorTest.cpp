// Errors as values: the message forms the system's texts rely on, and context added on the way up.
#include <gtest/gtest.h>

#include <cerrno>

#include "base/Error.h"

namespace {

TEST(Error, MessageJoinsTheTextAndTheSystemsReasonInTheSystemsTwoForms)
{
    // Each row pairs an error with the whole Message() it must give. FromErrno and the
    // name-plus-reason form join as "text: reason", while the read failure joins as "text
    // (reason)".
    struct Case {
        CError error;
        const char* message;
    } cases[] = {
        {CError("Invalid command data."), "Invalid command data."},
        {CError::FromErrno("Serial port open failed", ENOENT), "Serial port open failed: No such file or directory"},
        {CError("Could not read /x/a.ini.", "Permission denied", EACCES), "Could not read /x/a.ini. (Permission denied)"},
        {CError("LIBUSB_ERROR_IO", "Input/Output Error", -1), "LIBUSB_ERROR_IO: Input/Output Error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error.Message(), c.message);
    // FromErrno keeps the errno value as Code(), so callers can still test for EACCES after the
    // text is formatted.
    EXPECT_EQ(CError::FromErrno("x", EACCES).Code(), EACCES);
}

TEST(Error, ContextGoesInFrontAndKeepsTheReasonAndCode)
{
    // Each context goes in front with ": ", so the latest one added comes first. Text() leaves the
    // reason out, and Message() appends it after the whole chain.
    CError e = CError::FromErrno("Could not open /dev/ttyUSB0", EACCES).WithContext("Upgrade failed");
    e.AddContext("olvane-cli flash");
    EXPECT_EQ(e.Text(), "olvane-cli flash: Upgrade failed: Could not open /dev/ttyUSB0");
    EXPECT_EQ(e.Message(), "olvane-cli flash: Upgrade failed: Could not open /dev/ttyUSB0: Permission denied");
    EXPECT_EQ(e.Code(), EACCES);
    // An empty context adds nothing, not a leading ": ".
    EXPECT_EQ(CError("a").WithContext("").Text(), "a");
}

TEST(Error, ResultHoldsAValueOrTheError)
{
    // CResult is built implicitly from either a value or a CError. Ok() and the bool test tell
    // which it holds, and * gives the value.
    CResult<int> good = 5;
    ASSERT_TRUE(good.Ok());
    EXPECT_EQ(*good, 5);
    CResult<int> bad = CError("Enter an integer.");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.Error().Message(), "Enter an integer.");
}

} // namespace
