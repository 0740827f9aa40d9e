/*
 * Maps each board kind to its document template and converts cycle-test settings to and from file
 * bytes, with the document class built on top. Lookups by kind index the template and name tables
 * directly by the enum's value, while lookups by path, board type or name scan the templates in
 * order. Save turns the settings into bytes with CycleTestFileBytes, and Open reads them back with
 * ParseCycleTestFile. Both use the kind's valueCount to decide how many int32 values follow the
 * version. The modified flag is cleared by a successful Open or Save and raised only by
 * SetSettings when a kept value changes.
 */
#include "hwtest/OlvaneDoc.h"

#include <array>
#include <cctype>
#include <filesystem>

#include "base/AtomicFile.h"
#include "protocol/Records.h"

namespace {

// A cycle-test file is a few int32 values; anything much larger is not one.
constexpr std::size_t kMaxFileBytes = 4096;

// Entries sit in CycleTestKind's order because TemplateOf indexes this array by the enum's value;
// reordering either one would give a kind another kind's extension and value count.
const std::array<CycleTestTemplate, 4> kTemplates = {{
    {CycleTestKind::Main, DEVICE_TYPE_MAIN, "QelMainTest", "Qel Main Test Files (*.QelMainTest)", ".QelMainTest", 3},
    {CycleTestKind::Relay, DEVICE_TYPE_RELAY, "QelRelayTest", "Qel Relay Test Files (*.QelRelayTest)", ".QelRelayTest",
     5},
    {CycleTestKind::Sensor, DEVICE_TYPE_SENSOR, "QelSensorTest", "Qel Sensor Test Files (*.QelSensorTest)",
     ".QelSensorTest", 3},
    {CycleTestKind::Wireless, DEVICE_TYPE_WIRELESS, "QelWirelessTest", "Qel Wireless Test Files(*.QelWirelessTest)",
     ".QelWirelessTest", 3},
}};

// Also in enum order, since KindName indexes it directly by the kind's value.
constexpr std::array<std::string_view, 4> kKindNames = {"main", "relay", "sensor", "wireless"};

bool EndsWithNoCase(std::string_view text, std::string_view end)
{
    // A text shorter than the ending cannot end with it, and this check also keeps the
    // remove_prefix below in range.
    if (text.size() < end.size())
        return false;
    text.remove_prefix(text.size() - end.size());
    // Each byte goes through unsigned char before tolower, so bytes above 0x7F never reach it as
    // negative values.
    for (std::size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(end[i])))
            return false;
    return true;
}

void PutInt32(std::string& out, int32_t value)
{
    // Writes the four bytes low byte first, so 0x01020304 becomes 04 03 02 01; the unsigned cast
    // keeps the shifts of a negative value well defined.
    const auto u = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((u >> shift) & 0xFFu));
}

int32_t Int32At(std::span<const uint8_t> bytes, std::size_t index)
{
    // Reads the index-th four-byte group low byte first, the inverse of PutInt32; the caller must
    // already have checked that bytes holds index*4+4 bytes.
    uint32_t u = 0;
    for (std::size_t i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(bytes[index * 4 + i]) << (8 * i);
    return static_cast<int32_t>(u);
}

} // namespace

const CycleTestTemplate& TemplateOf(CycleTestKind kind) { return kTemplates[static_cast<std::size_t>(kind)]; }

std::optional<CycleTestKind> KindOfPath(std::string_view path)
{
    // The first matching extension wins; none of the four extensions ends with another, so at most
    // one can match.
    for (const CycleTestTemplate& t : kTemplates)
        if (EndsWithNoCase(path, t.extension))
            return t.kind;
    return std::nullopt;
}

std::optional<CycleTestKind> KindOfBoard(uint32_t deviceType)
{
    for (const CycleTestTemplate& t : kTemplates)
        if (t.deviceType == deviceType)
            return t.kind;
    return std::nullopt;
}

std::string_view KindName(CycleTestKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

std::optional<CycleTestKind> ParseKindName(std::string_view name)
{
    for (const CycleTestTemplate& t : kTemplates)
        if (KindName(t.kind) == name)
            return t.kind;
    return std::nullopt;
}

std::string CycleTestFileBytes(CycleTestKind kind, const CYCLE_TEST_SETTINGS& s)
{
    const int32_t values[] = {kCycleTestFileVersion, s.m_days, s.m_hours, s.m_minutes, s.m_changeRate, s.m_relayOrder};
    std::string bytes;
    // i runs 0..valueCount inclusive because slot 0 is the version. A main file gets version,
    // days, hours and minutes (16 bytes), and a relay file gets all six values (24 bytes).
    for (int i = 0; i <= TemplateOf(kind).valueCount; ++i)
        PutInt32(bytes, values[i]);
    return bytes;
}

CResult<CYCLE_TEST_SETTINGS> ParseCycleTestFile(CycleTestKind kind, std::span<const uint8_t> bytes)
{
    const std::size_t count = static_cast<std::size_t>(TemplateOf(kind).valueCount);
    if (bytes.size() < 4)
        return CError(kUnexpectedFileFormatText, "the file holds no version");
    const int32_t version = Int32At(bytes, 0);
    if (version != kCycleTestFileVersion)
        return CError(kUnexpectedFileFormatText, "version " + std::to_string(version) + ", not 1");
    // The size is checked after the version, so a wrong version is reported first. A relay file
    // needs (5+1)*4 = 24 bytes and the other kinds need 16.
    if (bytes.size() < (count + 1) * 4)
        return CError(kUnexpectedFileFormatText,
                      std::to_string(bytes.size()) + " bytes, where version 1 needs " + std::to_string((count + 1) * 4));
    CYCLE_TEST_SETTINGS s;
    s.m_days = Int32At(bytes, 1);
    s.m_hours = Int32At(bytes, 2);
    s.m_minutes = Int32At(bytes, 3);
    // Only the relay kind keeps five values; the other kinds leave change rate and order at the
    // struct's defaults.
    if (count == 5) {
        s.m_changeRate = Int32At(bytes, 4);
        s.m_relayOrder = Int32At(bytes, 5);
    }
    return s;
}

// ---------------------------------------------------------------------------------------------

void COlvaneDoc::SetSettings(const CYCLE_TEST_SETTINGS& settings)
{
    CYCLE_TEST_SETTINGS kept = settings;
    if (TemplateOf(m_kind).valueCount < 5) {
        // Values a kind's file does not keep are no change to its document.
        kept.m_changeRate = m_settings.m_changeRate;
        kept.m_relayOrder = m_settings.m_relayOrder;
    }
    // Comparing after the merge means a view that sends back unchanged values leaves the document
    // unmodified.
    if (kept == m_settings)
        return;
    m_settings = kept;
    m_modified = true;
}

std::string COlvaneDoc::Title() const
{
    // Without a path the name given by SetUntitledName is shown; otherwise only the file name part
    // of the path, without its folders.
    return m_path.empty() ? m_untitled : std::filesystem::path(m_path).filename().string();
}

std::optional<CError> COlvaneDoc::Open(const std::string& path)
{
    CResult<std::string> bytes = ReadWholeFile(path, kMaxFileBytes);
    if (!bytes)
        return std::move(bytes.Error());
    // Views the string's chars as bytes without copying, to build the span ParseCycleTestFile
    // takes.
    const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
    CResult<CYCLE_TEST_SETTINGS> settings = ParseCycleTestFile(m_kind, {data, bytes->size()});
    if (!settings)
        return std::move(settings.Error()).WithContext(path);
    // Settings, path and flag change only after both the read and the parse have succeeded, so
    // every failure returns before touching them.
    m_settings = *settings;
    m_path = path;
    m_modified = false;
    return std::nullopt;
}

std::optional<CError> COlvaneDoc::Save(const std::string& path)
{
    if (auto error = SaveFileAtomically(path, CycleTestFileBytes(m_kind, m_settings)))
        return error;
    // The path becomes the document's only once the write has succeeded.
    m_path = path;
    m_modified = false;
    return std::nullopt;
}

std::unique_ptr<COlvaneDoc> MakeOlvaneDoc(CycleTestKind kind)
{
    switch (kind) {
    case CycleTestKind::Main: return std::make_unique<COlvaneMainDoc>();
    case CycleTestKind::Relay: return std::make_unique<COlvaneRelayDoc>();
    case CycleTestKind::Sensor: return std::make_unique<COlvaneSensorDoc>();
    case CycleTestKind::Wireless: return std::make_unique<COlvaneWirelessDoc>();
    }
    // Reached only for a value outside the four enumerators, and then the caller gets a null
    // pointer.
    return nullptr;
}
