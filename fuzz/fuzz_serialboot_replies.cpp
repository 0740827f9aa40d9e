// Feeds arbitrary boot-loader replies to the reply checks, and arbitrary element layouts to the
// erase-page planner and the write frame: nothing may be read past the bytes given, and what
// passes must be consistent.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "firmware/SerialBootFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exact-size heap copies so the sanitizer sees any read past the end.
    const std::vector<uint8_t> reply(data, data + size);
    BOOT_GET_INFO get;
    if (ParseBootGetReply(reply, get) && get.m_eraseCommand != BOOT_ERASE && get.m_eraseCommand != BOOT_EXTENDED_ERASE)
        std::abort();
    BOOT_VERSION_INFO version;
    (void)ParseBootGetVersionReply(reply, version);
    uint16_t productId;
    (void)ParseBootGetIdReply(reply, productId);

    // Elements from the bytes: 4 address bytes and 2 size bytes each.
    std::vector<FIRMWARE_ELEMENT> elements;
    for (std::size_t i = 0; i + 6 <= size && elements.size() < 8; i += 6) {
        FIRMWARE_ELEMENT e;
        e.m_address = static_cast<uint32_t>(data[i]) << 24 | static_cast<uint32_t>(data[i + 1]) << 16 |
                      static_cast<uint32_t>(data[i + 2]) << 8 | data[i + 3];
        e.m_data.assign((data[i + 4] << 8 | data[i + 5]) % 5000, 0xA5);
        e.m_size = static_cast<uint32_t>(e.m_data.size());
        elements.push_back(std::move(e));
    }
    const uint32_t pageSize = size > 0 && (data[0] & 1) ? 1024 : 2048;
    std::vector<uint16_t> pages;
    std::string error;
    if (BootErasePages(elements, pageSize, pages, error)) {
        if (pages.empty() || pages.size() > kBootMaxErasePages)
            std::abort();
        const std::vector<uint8_t> frame = BootErasePagesFrame(pages);
        if (frame.size() != 2 * pages.size() + 3)
            std::abort();
    }
    if (size > 0 && size <= kBootMaxBlock) {
        const std::vector<uint8_t> frame = BootWriteDataFrame(reply);
        if ((frame.size() - 2) % kBootWriteAlign != 0 || frame[0] != frame.size() - 3)
            std::abort();
    }
    return 0;
}
