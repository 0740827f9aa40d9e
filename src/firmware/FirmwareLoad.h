#pragma once
// The two loaders that turn a DfuSe file into the element list a firmware process programs:
// one for the main board's DFU boot loader, one for a card's serial boot loader. The whole
// file is read and checked first; the caller's lists are replaced only when the load succeeds,
// so nothing half-read ever reaches a device.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "firmware/DfuFile.h"
#include "firmware/FirmwareElement.h"

// A whole DfuSe file as read: the suffix's identity and every target in file order.
struct DFU_IMAGE {
    uint16_t m_vendorId = 0;
    uint16_t m_productId = 0;
    uint16_t m_deviceVersion = 0;
    std::vector<DFU_TARGET> m_targets;
};

// Opens, reads and checks the whole file; false with the text to show in `error`.
bool ReadDfuImage(const std::string& path, DFU_IMAGE& image, std::string& error);

struct MainBoardFirmware {
    static constexpr std::size_t kMaxDirectoryBytes = 72;
    static constexpr std::size_t kDirectoryAddressOffset = 32;

    std::vector<FIRMWARE_ELEMENT> m_elements; // addresses include each target's address offset
    uint32_t m_totalBlocks = 0;               // sum of ceil(size / transfer size)
    std::vector<uint8_t> m_directory;         // first bytes of the "Directory" element, at most 72
    std::optional<uint32_t> m_directoryAddress;
};

// False with the text to show in `error`; `transferSize` is the open DFU device's block size.
bool LoadMainBoardFirmware(const std::string& path, uint16_t transferSize, MainBoardFirmware& out,
                           std::string& error);

// The card's target name: "FirmwareRelay", "FirmwareSensor", "FirmwareWireless", or empty for a
// card type without one.
std::string CardTargetName(uint32_t cardType);

// A card with a target name gets exactly the elements of the first target of that name; a file
// without one is refused. A card type without a name (a boot loader of no known card, such as
// the wireless card's) gets the first "FirmwareWireless" target, else the file's only target; a
// file of several targets and none of these is refused with the targets it holds.
bool LoadCardFirmware(const std::string& path, uint32_t cardType, std::vector<FIRMWARE_ELEMENT>& out,
                      std::string& error);
