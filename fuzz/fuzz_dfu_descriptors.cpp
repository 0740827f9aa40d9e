// The DFU device's configuration and interface string descriptors: lengths, types and the
// memory map strings all come from the device.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "firmware/STDevice.h"

namespace {

// Serves the fuzzer's bytes as descriptors: a device descriptor with one configuration, the
// first part as that configuration, the rest as every string descriptor.
class CFuzzTransport final : public IDfuTransport {
public:
    CFuzzTransport(std::span<const uint8_t> config, std::span<const uint8_t> strings)
        : m_config(config.begin(), config.end()), m_strings(strings.begin(), strings.end())
    {
    }
    bool Open(const std::string&) override { return true; }
    void Close() override {}
    int GetDescriptor(uint8_t type, uint8_t, uint16_t, std::span<uint8_t> out) override
    {
        static const std::vector<uint8_t> device = {18, 1,    0,    2, 0,    0, 0, 64, 0x83,
                                                    4,  0x11, 0xDF, 0, 0x22, 1, 2, 3,  1};
        const std::vector<uint8_t>& d = type == 1 ? device : type == 2 ? m_config : m_strings;
        const std::size_t n = std::min(out.size(), d.size());
        std::copy_n(d.begin(), n, out.begin());
        return static_cast<int>(n);
    }
    bool SetAlternateSetting(uint16_t, uint8_t) override { return true; }
    int ClassRequest(bool, uint8_t, uint16_t, uint16_t, std::span<uint8_t>) override { return -1; }
    std::string LastError() const override { return {}; }

private:
    std::vector<uint8_t> m_config, m_strings;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t split = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    CFuzzTransport transport({data + 2, split}, {data + 2 + split, size - 2 - split});
    CSTDevice device(transport);
    device.SetDevicePath("fuzz");
    if (device.Open())
        device.BuildMemoryMap();
    return 0;
}
