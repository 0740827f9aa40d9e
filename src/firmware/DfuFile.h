#pragma once
// Reader of DfuSe firmware files: the file prefix, the targets with their image elements and
// the DFU suffix with its CRC. Only reads; the system never writes such files.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "firmware/FirmwareElement.h"

enum DfuFileError : uint8_t {
    DFU_FILE_NO_ERROR = 0,
    DFU_FILE_SEEK_FAILED = 2,
    DFU_FILE_READ_FAILED = 3,
    DFU_FILE_BAD_PREFIX = 4,
    DFU_FILE_BAD_SUFFIX = 5,
    DFU_FILE_BAD_IMAGE_HEADER = 6,
};

// One target of a file, as read.
struct DFU_TARGET {
    uint8_t m_alternateSetting = 0;
    uint32_t m_targetNamed = 0;
    std::string m_name;           // 8-bit characters up to the first NUL; empty when unnamed
    uint32_t m_addressOffset = 0; // only set when m_targetNamed is 2
    uint32_t m_targetSize = 0;
    std::vector<FIRMWARE_ELEMENT> m_elements;
};

class CDFUFile {
public:
    static constexpr std::size_t kPrefixSize = 11;
    static constexpr std::size_t kTargetPrefixSize = 274;
    static constexpr std::size_t kElementHeaderSize = 8;
    static constexpr std::size_t kSuffixSize = 16;
    static constexpr std::size_t kReadPiece = 16384;

    // The caller opens the stream and keeps it alive while the reader is used.
    explicit CDFUFile(std::istream& file) : m_file(file) {}
    virtual ~CDFUFile() = default;

    // Checks prefix, suffix and CRC and leaves the stream just after the prefix.
    bool ReadPrefix();
    // Reads the next target prefix; its element count goes to `elementCount`.
    bool ReadTargetPrefix(DFU_TARGET& target, uint32_t& elementCount);
    // Reads the next element header and its data.
    bool ReadElement(FIRMWARE_ELEMENT& element);
    // After ReadPrefix: every target of the file with all its elements, in file order.
    bool ReadTargets(std::vector<DFU_TARGET>& targets);

    uint8_t Error() const { return m_error; }
    std::string GetErrorText() const { return ErrorText(m_error); }
    static std::string ErrorText(uint8_t error);

    uint16_t VendorId() const { return m_vendorId; }
    uint16_t ProductId() const { return m_productId; }
    uint16_t DeviceVersion() const { return m_deviceVersion; }
    uint32_t ImageSize() const { return m_imageSize; }
    uint32_t TargetCount() const { return m_targetCount; }

private:
    bool Fail(uint8_t error);
    bool SeekTo(uint64_t offset);
    // Reads exactly `count` bytes from the current position, never past the image's end.
    bool ReadImageBytes(uint8_t* out, std::size_t count);
    bool CrcMatches(uint64_t length, uint32_t expected);
    uint64_t RemainingImageBytes() const { return m_position < m_imageEnd ? m_imageEnd - m_position : 0; }

    std::istream& m_file;
    uint16_t m_vendorId = 0;
    uint16_t m_productId = 0;
    uint16_t m_deviceVersion = 0;
    uint32_t m_imageSize = 0;
    uint32_t m_targetCount = 0;
    uint8_t m_error = DFU_FILE_NO_ERROR;
    uint32_t m_targetSize = 0;
    uint32_t m_targetOffset = 0;
    std::string m_targetName;
    uint64_t m_position = 0; // stream offset of the next byte to read
    uint64_t m_imageEnd = 0; // offset of the suffix: targets and elements must end before it
};
