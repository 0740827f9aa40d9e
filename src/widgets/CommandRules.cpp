/*
 * Ribbon rules over one CommandState snapshot. The service rules combine service access with the
 * board layout, and the test variant also requires test state 0.
 */
#include "widgets/CommandRules.h"

#include "protocol/Records.h"

bool WhenIdentified(const CommandState& s) { return s.identified; }

bool WhenServiceOnMainOrSensor(const CommandState& s)
{
    return s.serviceAccess && (s.layout == DEVICE_TYPE_MAIN || s.layout == DEVICE_TYPE_SENSOR);
}

bool WhenServiceOnMain(const CommandState& s) { return s.serviceAccess && s.layout == DEVICE_TYPE_MAIN; }

bool WhenServiceOnSensor(const CommandState& s) { return s.serviceAccess && s.layout == DEVICE_TYPE_SENSOR; }

bool WhenServiceOnMainWithoutTest(const CommandState& s) { return WhenServiceOnMain(s) && s.testState == 0; }
