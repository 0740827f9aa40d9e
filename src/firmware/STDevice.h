#pragma once
// The main board's DFU boot loader as a device: descriptors, the DfuSe memory map of its
// alternate settings and the DFU class requests, over an IDfuTransport.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "firmware/DfuCodes.h"
#include "firmware/DfuTransport.h"
#include "firmware/MemoryMap.h"

class CSTDevice {
public:
    static constexpr std::size_t kConfigDescriptorSize = 512;
    static constexpr uint16_t kLanguageEnglishUs = 0x0409;

    explicit CSTDevice(IDfuTransport& transport) : m_transport(transport) {}
    virtual ~CSTDevice() { Close(); }
    CSTDevice(const CSTDevice&) = delete;
    CSTDevice& operator=(const CSTDevice&) = delete;

    void SetDevicePath(std::string path) { m_devicePath = std::move(path); }
    const std::string& DevicePath() const { return m_devicePath; }

    // Opens the device and reads its device and configuration descriptors.
    bool Open();
    // Transfer size, functional descriptor and memory map from the descriptors. On a failure the
    // map stays as far as it was built.
    bool BuildMemoryMap();
    // Selects `alternateSetting` of the DFU interface (the memory the DfuSe commands reach).
    bool SelectAlternateSetting(uint8_t alternateSetting);
    // A DFU class request; true when exactly data.size() bytes moved.
    bool ControlRequest(bool deviceToHost, uint8_t request, uint16_t value, std::span<uint8_t> data);
    // DFU_GETSTATUS. A device entering manifestation is about to reset: it is closed.
    bool GetStatus(DFU_STATUS& status);
    void Close();

    bool IsOpen() const { return m_isOpen; }
    uint16_t TransferSize() const { return m_transferSize; }
    const std::vector<DFU_MAP>& MemoryMap() const { return m_memoryMap; }
    std::string LastError() const { return m_transport.LastError(); }

private:
    bool ReadInterfaceString(uint8_t index, std::string& text);

    std::string m_devicePath;
    IDfuTransport& m_transport;
    bool m_isOpen = false;
    uint16_t m_transferSize = 0;
    std::array<uint8_t, 18> m_deviceDescriptor{};
    std::vector<std::vector<uint8_t>> m_configDescriptors;
    std::array<uint8_t, 9> m_functionalDescriptor{};
    std::vector<DFU_MAP> m_memoryMap;
    uint8_t m_dfuInterface = 0;
};
