// The DFU socket's datagrams: requests the simulator's server reads from a host, replies the
// PC's transport reads from a served device. Bad ones are refused, never read past; what
// decodes encodes back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "firmware/DfuSocketTransport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    DfuSocketRequest request;
    if (DecodeDfuSocketRequest(bytes, request)) {
        const std::vector<uint8_t> again = EncodeDfuSocketRequest(request);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data))
            __builtin_trap();
    }
    // The same bytes as the answer to a read and to a write of the first byte's length.
    const uint16_t length = size > 0 ? data[0] : 0;
    for (const bool deviceToHost : {true, false}) {
        const DfuSocketRequest asked{.operation = DFU_SOCKET_CLASS_REQUEST, .deviceToHost = deviceToHost,
                                     .length = length};
        DfuSocketReply reply;
        if (!DecodeDfuSocketReply(bytes, asked, reply))
            continue;
        if (reply.result > length || (!deviceToHost && !reply.data.empty()))
            __builtin_trap();
        const std::vector<uint8_t> again = EncodeDfuSocketReply(reply);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data))
            __builtin_trap();
    }
    return 0;
}
