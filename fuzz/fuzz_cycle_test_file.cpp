// Feeds arbitrary bytes to the cycle-test file reader of every document kind. Nothing may be
// read past the end; a file that loads must write back to exactly the bytes it was read from
// (less anything after its values).
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "hwtest/OlvaneDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size heap copy so the sanitizer sees any read past the end.
    const std::vector<uint8_t> bytes(data, data + size);
    for (auto kind : {CycleTestKind::Main, CycleTestKind::Relay, CycleTestKind::Sensor, CycleTestKind::Wireless}) {
        const CResult<CYCLE_TEST_SETTINGS> settings = ParseCycleTestFile(kind, bytes);
        if (!settings)
            continue;
        const std::string written = CycleTestFileBytes(kind, *settings);
        if (written.size() > bytes.size() || std::memcmp(written.data(), bytes.data(), written.size()) != 0)
            __builtin_trap();
    }
    return 0;
}
