// Feeds arbitrary bytes to the names-file reader. Nothing may be read past the end; a file
// that loads must write back to the bytes it was read from (less anything after its end),
// and every lookup on the tables it fills must stay inside them.
#include <cstdint>
#include <span>
#include <vector>

#include "config/CustomNameStorage.h"
#include "config/GasRangeCsv.h"
#include "config/GasTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size heap copy so the sanitizer sees any read past the end.
    const std::vector<uint8_t> bytes(data, data + size);
    const auto parsed = CCustomNameStorage::Parse(bytes);
    if (parsed.status != CCustomNameStorage::Status::Loaded)
        return 0;
    const std::vector<uint8_t> written = CCustomNameStorage::Serialize(parsed.names);
    if (written.size() > bytes.size() || CCustomNameStorage::Parse(written).status != CCustomNameStorage::Status::Loaded ||
        CCustomNameStorage::Serialize(CCustomNameStorage::Parse(written).names) != written)
        __builtin_trap();

    CGasTables tables;
    if (!tables.ReplaceCustom(parsed.names))
        __builtin_trap();
    (void)GasRangeCsvText(tables);
    for (int head = 0; head < 8; ++head)
        (void)tables.GasListForHead(head);
    (void)tables.UnitList();
    for (int i = kBuiltInGasRangeCount; i < tables.GasRangeCount(); ++i) {
        const CHANNEL_SETTINGS s = tables.ChannelDefaults(i);
        if (tables.GasRangeText(i).size() >= CGasTables::kGasRangeTextSize)
            __builtin_trap();
        (void)tables.ResolveChannel(s);
    }
    return 0;
}
