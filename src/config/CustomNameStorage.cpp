/*
 * Reads and writes the names file. Serialize writes each table as a count followed by its items;
 * Parse reads them back through a reader that fails instead of reading past the end. Load tries
 * the current file name and falls back to the old one only when the current file is missing, and
 * it replaces the tables only after a complete parse. Save always writes under the current name.
 */
#include "config/CustomNameStorage.h"

#include <cstring>
#include <filesystem>

#include "base/AtomicFile.h"

namespace {

// Far above the largest valid file; anything bigger is not a names file.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// Little-endian: byte i holds bits 8i to 8i+7, so -1 is written as FF FF FF FF.
void PutS32(std::vector<uint8_t>& out, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Reads forward through the file and never past its end.
class CReader {
public:
    explicit CReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    bool S32(int32_t& v)
    {
        // m_at never passes the size, so this subtraction cannot wrap, and comparing the bytes
        // left avoids computing m_at + 4.
        if (m_bytes.size() - m_at < 4)
            return false;
        uint32_t u = 0;
        // Assembled from the last byte down so the first byte lands lowest, the inverse of PutS32.
        for (int i = 3; i >= 0; --i)
            u = (u << 8) | m_bytes[m_at + static_cast<std::size_t>(i)];
        v = static_cast<int32_t>(u);
        m_at += 4;
        return true;
    }
    template <std::size_t N> bool Field(std::array<char, N>& field)
    {
        if (m_bytes.size() - m_at < N)
            return false;
        // All N bytes are copied whether or not they hold a terminator, so the field keeps the
        // file's padding as it is.
        std::memcpy(field.data(), m_bytes.data() + m_at, N);
        m_at += N;
        return true;
    }

private:
    std::span<const uint8_t> m_bytes;
    std::size_t m_at = 0;
};

// Reads a count and that many items; false with `problem` set when the file is damaged.
template <class T, class ReadItem>
bool ReadTable(CReader& r, const char* what, std::vector<T>& table, std::string& problem, ReadItem readItem)
{
    int32_t count = 0;
    if (!r.S32(count)) {
        problem = "it ends early";
        return false;
    }
    // Checked before the resize, so a damaged count cannot size the table; a count of 17 gives "it
    // lists 17 custom gas names (0 to 16 are allowed)".
    if (count < 0 || count > kCustomTableSize) {
        problem = "it lists " + std::to_string(count) + " " + what + " (0 to " + std::to_string(kCustomTableSize) +
                  " are allowed)";
        return false;
    }
    // Sized first so that readItem fills each item in place.
    table.resize(static_cast<std::size_t>(count));
    for (T& item : table)
        if (!readItem(item)) {
            problem = "it ends early";
            return false;
        }
    return true;
}

} // namespace

std::vector<uint8_t> CCustomNameStorage::Serialize(const CustomNames& names)
{
    std::vector<uint8_t> out;
    PutS32(out, kVersion);
    PutS32(out, static_cast<int32_t>(names.ranges.size()));
    for (const GAS_RANGE& e : names.ranges) {
        // Cast through int8_t so that 255 is written as -1, the sign extension the format
        // describes.
        PutS32(out, static_cast<int8_t>(e.m_head));
        PutS32(out, static_cast<int8_t>(e.m_gasIndex));
        PutS32(out, static_cast<int8_t>(e.m_unitIndex));
        PutS32(out, e.m_range);
        PutS32(out, static_cast<int8_t>(e.m_format));
    }
    PutS32(out, static_cast<int32_t>(names.gases.size()));
    // Each name is written at its full field length, padding included, matching the fixed sizes
    // Parse reads.
    for (const auto& gas : names.gases)
        out.insert(out.end(), gas.begin(), gas.end());
    PutS32(out, static_cast<int32_t>(names.units.size()));
    for (const auto& unit : names.units)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

CCustomNameStorage::Parsed CCustomNameStorage::Parse(std::span<const uint8_t> bytes)
{
    Parsed p;
    // A zero-length file is reported as Empty, unlike a file that ends during the version, which
    // stays Damaged.
    if (bytes.empty()) {
        p.status = Status::Empty;
        return p;
    }
    CReader r(bytes);
    int32_t version = 0;
    if (!r.S32(version)) {
        // The status keeps its default, Damaged.
        p.problem = "it ends early";
        return p;
    }
    // A different version is not parsed further, and Load then passes it over.
    if (version != kVersion) {
        p.status = Status::ForeignVersion;
        return p;
    }
    auto readRange = [&r](GAS_RANGE& e) {
        int32_t head, gas, unit, range, format;
        if (!r.S32(head) || !r.S32(gas) || !r.S32(unit) || !r.S32(range) || !r.S32(format))
            return false;
        // Narrowing back to bytes turns -1 into 255 again; the range keeps all 32 bits.
        e = {static_cast<uint8_t>(head), static_cast<uint8_t>(gas), static_cast<uint8_t>(unit),
             static_cast<uint8_t>(format), range};
        return true;
    };
    auto readField = [&r](auto& field) { return r.Field(field); };
    // Tables are read in file order and the chain stops at the first failure, leaving the status
    // Damaged and the problem set; names is cleared so no partly read table is handed on.
    if (ReadTable(r, "custom gas ranges", p.names.ranges, p.problem, readRange) &&
        ReadTable(r, "custom gas names", p.names.gases, p.problem, readField) &&
        ReadTable(r, "custom unit names", p.names.units, p.problem, readField))
        p.status = Status::Loaded;
    else
        p.names = {};
    return p;
}

std::string CCustomNameStorage::Path() const { return (std::filesystem::path(m_folder) / kFileName).string(); }

std::string CCustomNameStorage::OldPath() const { return (std::filesystem::path(m_folder) / kOldFileName).string(); }

CCustomNameStorage::LoadResult CCustomNameStorage::Load(CGasTables& tables) const
{
    LoadResult result;
    result.path = Path();
    CResult<std::string> file = ReadWholeFile(result.path, kMaxFileBytes);
    // The old name is tried only when the current file does not exist, not when it exists but
    // cannot be read.
    if (!file && IsMissingFile(file.Error())) {
        result.path = OldPath();
        file = ReadWholeFile(result.path, kMaxFileBytes);
    }
    // Missing only when neither name exists; the path is cleared because no file was read.
    if (!file && IsMissingFile(file.Error())) {
        result.status = Status::Missing;
        result.path.clear();
        return result;
    }
    if (!file) {
        result.status = Status::Unreadable;
        result.error = std::move(file.Error());
        return result;
    }
    // Only Damaged gets a message; Empty and ForeignVersion return without an error, and only
    // Loaded replaces the tables.
    Parsed parsed = Parse(std::span(reinterpret_cast<const uint8_t*>(file->data()), file->size()));
    result.status = parsed.status;
    if (parsed.status == Status::Damaged)
        result.error = CError(result.path + " is not a valid custom names file: " + parsed.problem + ".");
    else if (parsed.status == Status::Loaded)
        tables.ReplaceCustom(std::move(parsed.names));
    return result;
}

std::optional<CError> CCustomNameStorage::Save(const CGasTables& tables) const
{
    // Written under the current name only, so an old-name file is left as it was and is no longer
    // read once this one exists.
    const std::vector<uint8_t> bytes = Serialize(tables.Custom());
    return SaveFileAtomically(Path(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
