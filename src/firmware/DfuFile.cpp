/*
 * Reads a DfuSe file through a seekable stream in a fixed order. ReadPrefix measures the file,
 * checks the prefix, finds the suffix, checks the CRC over everything before the CRC field, then
 * leaves the stream just after the prefix. ReadTargets, or ReadTargetPrefix followed by
 * ReadElement for each element, then walks the targets in file order. m_position follows the
 * stream offset so RemainingImageBytes can bound every read, and each size taken from the file is
 * checked against it before a buffer is sized. Each failure stores its DfuFileError through Fail
 * and returns false.
 */
#include "firmware/DfuFile.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "firmware/Crc32.h"

namespace {

uint16_t U16(const uint8_t* p)
{
    // Little-endian, like every multi-byte field the reader decodes.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The name field holds `length` 8-bit characters, NUL-padded.
std::string NameField(const uint8_t* p, std::size_t length)
{
    // Stops at the first NUL, or after `length` bytes when there is none.
    const auto* end = std::find(p, p + length, uint8_t{0});
    return std::string(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end));
}

} // namespace

std::string CDFUFile::ErrorText(uint8_t error)
{
    switch (error) {
    case DFU_FILE_SEEK_FAILED:
        return "Seek failed.";
    case DFU_FILE_READ_FAILED:
        return "Read failed.";
    case DFU_FILE_BAD_PREFIX:
        return "Bad Prefix.";
    case DFU_FILE_BAD_SUFFIX:
        return "Bad Suffix.";
    case DFU_FILE_BAD_IMAGE_HEADER:
        return "Bad Image Header.";
    default:
        return "Unknown error.";
    }
}

bool CDFUFile::Fail(uint8_t error)
{
    m_error = error;
    return false;
}

bool CDFUFile::SeekTo(uint64_t offset)
{
    // Clears eof or fail flags left by an earlier short read, which would otherwise make seekg
    // fail.
    m_file.clear();
    if (!m_file.seekg(static_cast<std::streamoff>(offset)))
        return false;
    m_position = offset;
    return true;
}

bool CDFUFile::ReadImageBytes(uint8_t* out, std::size_t count)
{
    // Refused before reading, so no target or element read can run into the suffix.
    if (count > RemainingImageBytes())
        return false;
    m_file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
    if (static_cast<std::size_t>(m_file.gcount()) != count)
        return false;
    m_position += count;
    return true;
}

bool CDFUFile::CrcMatches(uint64_t length, uint32_t expected)
{
    // The CRC runs from the file's first byte in kReadPiece pieces, so memory use does not grow
    // with the file.
    if (!SeekTo(0))
        return false;
    CCrc32 crc;
    std::array<uint8_t, kReadPiece> piece;
    while (length > 0) {
        const auto n = static_cast<std::size_t>(std::min<uint64_t>(length, piece.size()));
        m_file.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(n));
        if (static_cast<std::size_t>(m_file.gcount()) != n)
            return false;
        crc.Update({piece.data(), n});
        length -= n;
    }
    return crc.Register() == expected;
}

bool CDFUFile::ReadPrefix()
{
    // Reset first, so a reader used a second time does not report the last run's failure.
    m_error = DFU_FILE_NO_ERROR;
    m_file.clear();
    if (!m_file.seekg(0, std::ios::end))
        return Fail(DFU_FILE_SEEK_FAILED);
    // tellg at the end gives the file size; -1 means the position could not be told.
    const std::streamoff end = m_file.tellg();
    if (end < 0 || !SeekTo(0))
        return Fail(DFU_FILE_SEEK_FAILED);
    const auto fileSize = static_cast<uint64_t>(end);

    std::array<uint8_t, kPrefixSize> prefix;
    m_file.read(reinterpret_cast<char*>(prefix.data()), prefix.size());
    if (static_cast<std::size_t>(m_file.gcount()) != prefix.size())
        return Fail(DFU_FILE_READ_FAILED);
    // Bytes 0 to 4 must be the signature and byte 5 the format version 1; bytes 6 to 9 hold the
    // image size and byte 10 the target count.
    if (prefix[5] != 1 || std::memcmp(prefix.data(), "DfuSe", 5) != 0)
        return Fail(DFU_FILE_BAD_PREFIX);
    m_imageSize = U32(&prefix[6]);
    m_targetCount = prefix[10];

    // DFUImageSize should exclude the suffix, but widespread packers count it too; the suffix is
    // then still the file's last 16 bytes, and both kinds of file are read.
    uint64_t suffixOffset = m_imageSize;
    // Example: a 1000-byte file whose prefix says 984 has its suffix at 984; one whose prefix says
    // 1000 also gets 984, found from the file size.
    if (fileSize >= kSuffixSize && m_imageSize == fileSize)
        suffixOffset = fileSize - kSuffixSize;
    std::array<uint8_t, kSuffixSize> suffix;
    // An image size that leaves no 16 suffix bytes inside the file fails here.
    if (suffixOffset + kSuffixSize > fileSize) // the suffix read would come back short
        return Fail(DFU_FILE_READ_FAILED);
    if (!SeekTo(suffixOffset))
        return Fail(DFU_FILE_SEEK_FAILED);
    m_file.read(reinterpret_cast<char*>(suffix.data()), suffix.size());
    if (static_cast<std::size_t>(m_file.gcount()) != suffix.size())
        return Fail(DFU_FILE_READ_FAILED);
    // Bytes 6 to 11 of the suffix are its DFU version, signature and length fields, and every one
    // must match.
    if (suffix[8] != 0x55 || suffix[9] != 0x46 || suffix[10] != 0x44 || suffix[11] != kSuffixSize ||
        suffix[7] != 0x01 || suffix[6] != 0x1A)
        return Fail(DFU_FILE_BAD_SUFFIX);
    // The CRC covers every byte before the CRC field: the image plus the suffix's first 12 bytes,
    // 996 bytes in the example above.
    if (!CrcMatches(suffixOffset + 12, U32(&suffix[12])))
        return Fail(DFU_FILE_BAD_SUFFIX);

    // The suffix stores these fields in reverse order: device version first, then product, then
    // vendor.
    m_vendorId = U16(&suffix[4]);
    m_productId = U16(&suffix[2]);
    m_deviceVersion = U16(&suffix[0]);
    // Target and element reads are bounded by this offset.
    m_imageEnd = suffixOffset;
    if (!SeekTo(kPrefixSize))
        return Fail(DFU_FILE_SEEK_FAILED);
    return true;
}

bool CDFUFile::ReadTargetPrefix(DFU_TARGET& target, uint32_t& elementCount)
{
    std::array<uint8_t, kTargetPrefixSize> p;
    if (!ReadImageBytes(p.data(), p.size()))
        return Fail(DFU_FILE_READ_FAILED);
    m_targetName.clear();
    m_targetSize = U32(&p[266]);
    m_targetOffset = 0;
    // When this flag is 2, the last four bytes of the 255-byte name area hold an address offset
    // and the name keeps 251 bytes; any other nonzero value uses all 255 bytes as name.
    const uint32_t named = U32(&p[7]);
    if (named == 2) {
        m_targetName = NameField(&p[11], 251);
        m_targetOffset = U32(&p[262]);
    } else if (named != 0) {
        m_targetName = NameField(&p[11], 255);
    }
    // The caller's target is filled only once the signature matches, although the name, size and
    // offset members are already updated.
    if (std::memcmp(p.data(), "Target", 6) != 0)
        return Fail(DFU_FILE_BAD_IMAGE_HEADER);

    elementCount = U32(&p[270]);
    // Every element needs at least its header: a count the rest of the image cannot hold is
    // refused here, before any list is sized from it.
    if (elementCount > RemainingImageBytes() / kElementHeaderSize)
        return Fail(DFU_FILE_READ_FAILED);
    target.m_alternateSetting = p[6];
    target.m_targetNamed = named;
    target.m_name = m_targetName;
    target.m_addressOffset = m_targetOffset;
    target.m_targetSize = m_targetSize;
    target.m_elements.clear();
    return true;
}

bool CDFUFile::ReadElement(FIRMWARE_ELEMENT& element)
{
    std::array<uint8_t, kElementHeaderSize> header;
    if (!ReadImageBytes(header.data(), header.size()))
        return Fail(DFU_FILE_READ_FAILED);
    const uint32_t size = U32(&header[4]);
    // The size comes from the file: check it against what the image still holds before the
    // buffer is sized from it.
    if (size > RemainingImageBytes())
        return Fail(DFU_FILE_READ_FAILED);
    element.m_address = U32(&header[0]);
    element.m_size = size;
    element.m_data.resize(size);
    // The buffer is already sized, so data is read into it in kReadPiece pieces.
    for (std::size_t done = 0; done < size;) {
        const std::size_t n = std::min<std::size_t>(size - done, kReadPiece);
        if (!ReadImageBytes(element.m_data.data() + done, n))
            return Fail(DFU_FILE_READ_FAILED);
        done += n;
    }
    return true;
}

bool CDFUFile::ReadTargets(std::vector<DFU_TARGET>& targets)
{
    // On a failure the list keeps the targets completed so far; the target being read is dropped.
    targets.clear();
    for (uint32_t t = 0; t < m_targetCount; ++t) {
        DFU_TARGET target;
        uint32_t elementCount = 0;
        if (!ReadTargetPrefix(target, elementCount))
            return false;
        for (uint32_t e = 0; e < elementCount; ++e) {
            FIRMWARE_ELEMENT element;
            if (!ReadElement(element))
                return false;
            target.m_elements.push_back(std::move(element));
        }
        targets.push_back(std::move(target));
    }
    return true;
}
