// HID report descriptors come from the device: any bytes at all.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "links/HidReportDescriptor.h"
#include "links/HidrawTransport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HidReportSizes sizes;
    if (!ParseHidReportDescriptor({data, size}, sizes))
        return 0;
    // Whatever lengths it declared, the conversions stay inside their buffers.
    std::vector<uint8_t> report(size % 64 + 1, 0x5A);
    report[0] = size ? data[0] : 0;
    CHidrawTransport::WholeInputReport(sizes, report, size % 80);
    const std::size_t n = CHidrawTransport::WriteLength(sizes, report);
    if (n > report.size())
        __builtin_trap();
    return 0;
}
