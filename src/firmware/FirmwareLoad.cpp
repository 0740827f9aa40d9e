#include "firmware/FirmwareLoad.h"

#include <algorithm>
#include <fstream>

#include "protocol/Records.h"

bool ReadDfuImage(const std::string& path, DFU_IMAGE& image, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        error = "Failed to open \"" + path + "\"";
        return false;
    }
    CDFUFile reader(file);
    if (!reader.ReadPrefix() || !reader.ReadTargets(image.m_targets)) {
        error = reader.GetErrorText();
        return false;
    }
    image.m_vendorId = reader.VendorId();
    image.m_productId = reader.ProductId();
    image.m_deviceVersion = reader.DeviceVersion();
    return true;
}

bool LoadMainBoardFirmware(const std::string& path, uint16_t transferSize, MainBoardFirmware& out,
                           std::string& error)
{
    // Without an open device there is no block size to count blocks with.
    if (transferSize == 0) {
        error = "Unknown DFU transfer size.";
        return false;
    }
    DFU_IMAGE image;
    if (!ReadDfuImage(path, image, error))
        return false;
    std::vector<DFU_TARGET>& targets = image.m_targets;

    MainBoardFirmware loaded;
    uint64_t blocks = 0;
    for (DFU_TARGET& target : targets) {
        for (FIRMWARE_ELEMENT& element : target.m_elements) {
            element.m_address += target.m_addressOffset;
            blocks += (uint64_t{element.m_size} + transferSize - 1) / transferSize;
        }
        if (target.m_name == "Directory" && !target.m_elements.empty()) {
            const FIRMWARE_ELEMENT& directory = target.m_elements.back();
            if (directory.m_size < MainBoardFirmware::kDirectoryAddressOffset + 4) {
                error = "The \"Directory\" element is too short.";
                return false;
            }
            const std::size_t kept = std::min(directory.m_data.size(), MainBoardFirmware::kMaxDirectoryBytes);
            loaded.m_directory.assign(directory.m_data.begin(), directory.m_data.begin() + kept);
            const uint8_t* a = &loaded.m_directory[MainBoardFirmware::kDirectoryAddressOffset];
            loaded.m_directoryAddress = static_cast<uint32_t>(a[0]) | static_cast<uint32_t>(a[1]) << 8 |
                                        static_cast<uint32_t>(a[2]) << 16 | static_cast<uint32_t>(a[3]) << 24;
        }
        for (FIRMWARE_ELEMENT& element : target.m_elements)
            loaded.m_elements.push_back(std::move(element));
    }
    loaded.m_totalBlocks = static_cast<uint32_t>(blocks);
    out = std::move(loaded);
    return true;
}

std::string CardTargetName(uint32_t cardType)
{
    switch (cardType) {
    case DEVICE_TYPE_RELAY:
        return "FirmwareRelay";
    case DEVICE_TYPE_SENSOR:
        return "FirmwareSensor";
    case DEVICE_TYPE_WIRELESS:
        return "FirmwareWireless";
    default:
        return {};
    }
}

namespace {

// The targets of a file as a technician reads them: each name once, in file order.
std::string TargetNames(const std::vector<DFU_TARGET>& targets)
{
    std::vector<std::string> names;
    for (const DFU_TARGET& target : targets) {
        std::string name = target.m_name.empty() ? "(unnamed)" : "\"" + target.m_name + "\"";
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "no target" : text;
}

} // namespace

bool LoadCardFirmware(const std::string& path, uint32_t cardType, std::vector<FIRMWARE_ELEMENT>& out,
                      std::string& error)
{
    DFU_IMAGE image;
    if (!ReadDfuImage(path, image, error))
        return false;
    std::vector<DFU_TARGET>& targets = image.m_targets;
    auto named = [&](const std::string& name) {
        return std::find_if(targets.begin(), targets.end(), [&](const DFU_TARGET& t) { return t.m_name == name; });
    };

    const std::string name = CardTargetName(cardType);
    if (!name.empty()) {
        // Another card's firmware must never be written to this one: without a target of the
        // card's name the file is not for this card.
        auto it = named(name);
        if (it == targets.end()) {
            error = "No \"" + name + "\" target in the file.";
            return false;
        }
        out = std::move(it->m_elements);
        return true;
    }
    // A boot loader that names no known card is taken for a wireless card: its own target when
    // the file has one, else the file's only target. Several targets for other cards are never
    // written whole into one card.
    auto it = named(CardTargetName(DEVICE_TYPE_WIRELESS));
    if (it == targets.end() && targets.size() == 1)
        it = targets.begin();
    if (it == targets.end()) {
        error = "No target for this card in the file, which holds " + TargetNames(targets) + ".";
        return false;
    }
    out = std::move(it->m_elements);
    return true;
}
