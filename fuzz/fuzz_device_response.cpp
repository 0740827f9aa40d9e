// Feeds arbitrary responses to CDevice: the first byte picks the board kind, the second the
// response type, the rest is the payload. Nothing may be read past the bytes given.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/ServiceLog.h"
#include "protocol/Device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CServiceLog log; // no path: nothing is written
    if (size < 2)
        return 0;
    CDevice device(nullptr, log);
    DEVICE_IDENTITY id{};
    id.m_deviceType = data[0] % 5;
    id.m_identityFlags = 1;
    device.DecodeResponse(RSP_IDENTITY, {reinterpret_cast<const uint8_t*>(&id), sizeof id});
    // An exact-size heap copy so the sanitizer sees any read past the end.
    std::vector<uint8_t> payload(data + 2, data + size);
    device.DecodeResponse(data[1], payload);
    (void)device.GetNextCommand();
    return 0;
}
