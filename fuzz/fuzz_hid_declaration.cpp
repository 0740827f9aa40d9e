// The first datagram of a simulated HID device: a bad declaration is refused, never read past.
#include <cstddef>
#include <cstdint>

#include "links/HidSocketTransport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HidDeviceInfo info;
    if (DecodeHidDeclaration({data, size}, info)) {
        // What decodes must encode back to the same bytes: the format has one spelling.
        const std::vector<uint8_t> again = EncodeHidDeclaration(info);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data))
            __builtin_trap();
    }
    return 0;
}
