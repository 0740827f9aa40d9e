/*
 * Wraps the DFU boot loader behind an IDfuTransport. Open ends any earlier session, opens the
 * path, and caches the device descriptor and every configuration descriptor. BuildMemoryMap then
 * works only from the first cached configuration and the interface strings: it finds the DFU
 * interface, its alternate settings and its functional descriptor, and builds one DFU_MAP per
 * setting. ControlRequest, GetStatus and SelectAlternateSetting address m_dfuInterface, which
 * stays 0 until BuildMemoryMap sets it.
 */
#include "firmware/STDevice.h"

#include <algorithm>

namespace {
constexpr uint8_t kDescriptorDevice = 1;
constexpr uint8_t kDescriptorConfiguration = 2;
constexpr uint8_t kDescriptorString = 3;
constexpr uint8_t kDescriptorInterface = 4;
constexpr uint8_t kDescriptorDfuFunctional = 0x21;
} // namespace

bool CSTDevice::Open()
{
    // Closing first lets Open be called on a device that is already open; the state of the last
    // session is then reset below.
    Close();
    if (m_devicePath.empty() || !m_transport.Open(m_devicePath))
        return false;
    m_transferSize = 0;
    m_functionalDescriptor.fill(0);
    m_memoryMap.clear();
    m_configDescriptors.clear();
    // The whole 18-byte device descriptor is required; a short read closes the transport and
    // reports failure.
    if (m_transport.GetDescriptor(kDescriptorDevice, 0, 0, m_deviceDescriptor) !=
        static_cast<int>(m_deviceDescriptor.size())) {
        m_transport.Close();
        return false;
    }
    // Byte 17 is bNumConfigurations, so one buffer is kept per configuration. Each is read with up
    // to 512 bytes and trimmed to what came back.
    m_configDescriptors.resize(m_deviceDescriptor[17]);
    for (std::size_t i = 0; i < m_configDescriptors.size(); ++i) {
        std::vector<uint8_t> buffer(kConfigDescriptorSize);
        const int n = m_transport.GetDescriptor(kDescriptorConfiguration, static_cast<uint8_t>(i), 0, buffer);
        if (n < 0) {
            m_transport.Close();
            return false;
        }
        buffer.resize(static_cast<std::size_t>(n));
        m_configDescriptors[i] = std::move(buffer);
    }
    m_isOpen = true;
    return true;
}

void CSTDevice::Close()
{
    if (m_isOpen)
        m_transport.Close();
    m_isOpen = false;
}

bool CSTDevice::ReadInterfaceString(uint8_t index, std::string& text)
{
    std::array<uint8_t, 255> buffer{};
    const int n = m_transport.GetDescriptor(kDescriptorString, index, kLanguageEnglishUs, buffer);
    // Fewer than 3 bytes, or a type byte other than string, counts as no string.
    if (n < 3 || buffer[1] != kDescriptorString)
        return false;
    // UTF-16LE after the two header bytes; the map syntax is ASCII, anything else cannot match it.
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(n), buffer[0]);
    text.clear();
    // Characters are read in pairs up to the smaller of the received count and bLength. For
    // bLength 10 that is four characters from bytes 2 to 9, and an odd trailing byte is dropped.
    for (std::size_t i = 2; i + 1 < length; i += 2) {
        const unsigned c = buffer[i] | buffer[i + 1] << 8;
        text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return true;
}

bool CSTDevice::BuildMemoryMap()
{
    m_memoryMap.clear();
    if (!m_isOpen || m_configDescriptors.empty())
        return false;
    const std::vector<uint8_t>& config = m_configDescriptors[0];
    // Needs a full 9-byte configuration header of the right type with at least one interface.
    // Bytes 2 and 3 are wTotalLength, which is clipped below to what was read.
    if (config.size() < 9 || config[1] != kDescriptorConfiguration || config[4] == 0 || config[0] < 2)
        return false;
    const std::size_t size = std::min<std::size_t>(config.size(), config[2] | config[3] << 8);
    // The DFU interface is taken to be the last one, number bNumInterfaces - 1; with two
    // interfaces that is interface 1.
    m_dfuInterface = static_cast<uint8_t>(config[4] - 1);

    struct Alternate {
        uint8_t setting, string;
    };
    std::vector<Alternate> alternates;
    bool inDfuInterface = false;
    // Walks the descriptors after the header by their bLength. A length below 2, a descriptor
    // running past the end, or a second configuration header stops the build.
    for (std::size_t pos = config[0]; pos + 2 <= size;) {
        const std::size_t length = config[pos];
        const uint8_t type = config[pos + 1];
        if (length < 2 || pos + length > size || type == kDescriptorConfiguration)
            return false;
        // Each interface descriptor decides whether the descriptors after it belong to the DFU
        // interface. Its bytes 3 and 8 are the alternate setting and the string index.
        if (type == kDescriptorInterface && length >= 9) {
            inDfuInterface = config[pos + 2] == m_dfuInterface;
            if (inDfuInterface)
                alternates.push_back({config[pos + 3], config[pos + 8]});
        } else if (type == kDescriptorDfuFunctional && inDfuInterface && length < 10) {
            // A DFU functional descriptor under the DFU interface is kept when it fits the 9-byte
            // copy. Its wTransferSize is bytes 5 and 6, least significant first.
            std::copy_n(config.begin() + static_cast<std::ptrdiff_t>(pos), length,
                        m_functionalDescriptor.begin());
            if (length >= 7)
                m_transferSize = static_cast<uint16_t>(config[pos + 5] | config[pos + 6] << 8);
        }
        pos += length;
    }

    for (const Alternate& alternate : alternates) {
        std::string text;
        // Every alternate setting needs a string that starts with "@". The first one that lacks it
        // ends the build with the maps made so far.
        if (alternate.string == 0 || !ReadInterfaceString(alternate.string, text) || text.empty() ||
            text[0] != '@')
            return false;
        DFU_MAP map;
        map.m_alternateSetting = alternate.setting;
        const bool complete = ParseMemoryMap(text, map);
        // Stored before the check, so a partly parsed map stays in m_memoryMap.
        m_memoryMap.push_back(std::move(map));
        if (!complete)
            return false;
    }
    return true;
}

bool CSTDevice::SelectAlternateSetting(uint8_t alternateSetting)
{
    return m_isOpen && m_transport.SetAlternateSetting(m_dfuInterface, alternateSetting);
}

bool CSTDevice::ControlRequest(bool deviceToHost, uint8_t request, uint16_t value, std::span<uint8_t> data)
{
    if (!m_isOpen)
        return false;
    // A negative transport result and a short transfer both fail, because only an exact count
    // returns true.
    return m_transport.ClassRequest(deviceToHost, request, value, m_dfuInterface, data) ==
           static_cast<int>(data.size());
}

bool CSTDevice::GetStatus(DFU_STATUS& status)
{
    std::array<uint8_t, 6> bytes{};
    if (!ControlRequest(true, DFU_GETSTATUS, 0, bytes))
        return false;
    status.m_status = bytes[0];
    // bwPollTimeout is three bytes, least significant first: 0x10 0x27 0x00 gives 10000.
    status.m_pollTimeout = static_cast<uint32_t>(bytes[1] | bytes[2] << 8 | bytes[3] << 16);
    status.m_state = bytes[4];
    status.m_string = bytes[5];
    // Once closed here, every later request returns false until Open runs again.
    if (status.m_state == DFU_STATE_MANIFEST || status.m_state == DFU_STATE_MANIFEST_WAIT_RESET)
        Close();
    return true;
}
