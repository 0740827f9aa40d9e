// The links under test run at real-time priority, as in the program; the simulated boards and
// scripted cards they talk to must not starve behind a busy build machine either, or a 100 ms
// answer time-out fires for reasons no real board would give. Every thread (and process) the
// tests start inherits the main thread's policy.
#include "base/LinkThread.h"

namespace {
const bool s_realTime = (SetTimeCriticalPriority(), true);
}
