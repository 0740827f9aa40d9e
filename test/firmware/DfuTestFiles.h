#pragma once
// Crafted DfuSe files for the reader's tests, a scratch folder, and running the peer tools.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "base/Error.h"
#include "base/NotifyCodes.h"
#include "base/NotifySink.h"

namespace dfutest {

// "" when a firmware operation started, else the reason it was refused.
inline std::string Refusal(const std::optional<CError>& refused) { return refused ? refused->Message() : std::string(); }

// The end code of the firmware operation under way: the notices before it are passed over;
// nothing when no end code comes within `wait` of the last notice.
inline std::optional<Notification> TakeEnd(CNotificationQueue& queue, std::chrono::milliseconds wait)
{
    while (auto n = queue.Take(wait))
        if (n->wParam >= DFU_NOTIFY_ERASE_ENDED)
            return n;
    return std::nullopt;
}

struct Element {
    uint32_t address = 0;
    std::vector<uint8_t> data;
};

struct Target {
    std::string signature = "Target";
    uint8_t alternate = 0;
    uint32_t named = 1;
    std::string name;
    uint32_t offset = 0; // written at name offset 251 when named is 2
    std::vector<Element> elements;
};

inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void SetU32(std::vector<uint8_t>& out, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The common CRC-32, bit by bit, independent of the table the reader uses.
inline uint32_t Crc32(const std::vector<uint8_t>& bytes, std::size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::vector<uint8_t> Bytes(std::size_t count, uint8_t seed)
{
    std::vector<uint8_t> out(count);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return out;
}

// Prefix and targets; DFUImageSize is the length written, without the suffix.
inline std::vector<uint8_t> Image(const std::vector<Target>& targets)
{
    std::vector<uint8_t> out = {'D', 'f', 'u', 'S', 'e', 1, 0, 0, 0, 0, static_cast<uint8_t>(targets.size())};
    for (const Target& t : targets) {
        std::vector<uint8_t> p(274, 0);
        std::copy(t.signature.begin(), t.signature.end(), p.begin());
        p[6] = t.alternate;
        SetU32(p, 7, t.named);
        std::copy(t.name.begin(), t.name.end(), p.begin() + 11);
        if (t.named == 2)
            SetU32(p, 262, t.offset);
        uint32_t size = 0;
        for (const Element& e : t.elements)
            size += 8 + static_cast<uint32_t>(e.data.size());
        SetU32(p, 266, size);
        SetU32(p, 270, static_cast<uint32_t>(t.elements.size()));
        out.insert(out.end(), p.begin(), p.end());
        for (const Element& e : t.elements) {
            PutU32(out, e.address);
            PutU32(out, static_cast<uint32_t>(e.data.size()));
            out.insert(out.end(), e.data.begin(), e.data.end());
        }
    }
    SetU32(out, 6, static_cast<uint32_t>(out.size()));
    return out;
}

// Appends the DfuSe suffix (DFU 1.1a) and its CRC: the complement of the CRC-32 of all before it.
inline std::vector<uint8_t> WithSuffix(std::vector<uint8_t> image, uint16_t vid = 0x1FC9,
                                       uint16_t pid = 0x8002, uint16_t bcdDevice = 0x0200)
{
    const std::array<uint8_t, 12> suffix = {static_cast<uint8_t>(bcdDevice),
                                            static_cast<uint8_t>(bcdDevice >> 8),
                                            static_cast<uint8_t>(pid),
                                            static_cast<uint8_t>(pid >> 8),
                                            static_cast<uint8_t>(vid),
                                            static_cast<uint8_t>(vid >> 8),
                                            0x1A,
                                            0x01,
                                            0x55,
                                            0x46,
                                            0x44,
                                            16};
    image.insert(image.end(), suffix.begin(), suffix.end());
    PutU32(image, ~Crc32(image, image.size()));
    return image;
}

// Recomputes the CRC after a test changed the bytes before it.
inline void FixCrc(std::vector<uint8_t>& file)
{
    SetU32(file, file.size() - 4, ~Crc32(file, file.size() - 4));
}

inline std::vector<uint8_t> File(const std::vector<Target>& targets)
{
    return WithSuffix(Image(targets));
}

class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "olvane-dfu-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    ~ScratchDir() { std::filesystem::remove_all(m_path); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string Path(const std::string& name) const { return (m_path / name).string(); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }

    std::vector<uint8_t> Read(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path m_path;
};

struct ToolResult {
    int exitCode = -1;
    std::string output; // stdout only
};

// Runs a command line built by the test from its own scratch paths.
inline ToolResult RunTool(const std::string& command)
{
    ToolResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace dfutest
