#pragma once
// The cycle-test documents: the settings of one soak test of one board kind, kept in a small
// binary file a factory can hand around. The file is little-endian int32 values and nothing else:
// the format version (always 1), days, hours, minutes, and for a relay card also the relay
// change rate and relay order indexes. A file of another version, or one that ends before its
// values, is refused and the document stays as it was.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/Error.h"

enum class CycleTestKind { Main, Relay, Sensor, Wireless };

// The settings a document keeps; a new document starts with one hour and the relays changed
// once per second, one after another.
struct CYCLE_TEST_SETTINGS {
    int32_t m_days = 0;
    int32_t m_hours = 1;
    int32_t m_minutes = 0;
    int32_t m_changeRate = 1; // relay documents only: an index of RelayChangeRates()
    int32_t m_relayOrder = 0; // relay documents only: an index of RelayOrders()

    bool operator==(const CYCLE_TEST_SETTINGS&) const = default;
};

// What each board kind's document type is called and where its files go.
struct CycleTestTemplate {
    CycleTestKind kind;
    uint32_t deviceType;   // the DeviceType of the board it tests
    const char* docName;   // "QelMainTest": the name of its untitled documents
    const char* filter;    // the file dialogs' filter
    const char* extension; // ".QelMainTest"
    int valueCount;        // int32 values after the version
};

const CycleTestTemplate& TemplateOf(CycleTestKind kind);
// The kind whose extension `path` ends with (any letter case: files travel between PCs).
std::optional<CycleTestKind> KindOfPath(std::string_view path);
// The document kind of a board kind; nullopt for an unknown board.
std::optional<CycleTestKind> KindOfBoard(uint32_t deviceType);
// "main", "relay", "sensor", "wireless": how olvane-cli names the kinds.
std::string_view KindName(CycleTestKind kind);
std::optional<CycleTestKind> ParseKindName(std::string_view name);

inline constexpr int32_t kCycleTestFileVersion = 1;
// The standard text for a file it cannot read as a document.
inline constexpr char kUnexpectedFileFormatText[] = "Unexpected file format.";

// The file's bytes for `settings`: the version and the kind's values.
std::string CycleTestFileBytes(CycleTestKind kind, const CYCLE_TEST_SETTINGS& settings);
// The settings in a file's bytes; "Unexpected file format." with the reason when the version is
// not 1 or the bytes end before the kind's values. Bytes after the values are not looked at.
CResult<CYCLE_TEST_SETTINGS> ParseCycleTestFile(CycleTestKind kind, std::span<const uint8_t> bytes);

// One document: its kind, settings, file and whether it holds changes not yet saved.
class COlvaneDoc {
public:
    virtual ~COlvaneDoc() = default;

    CycleTestKind Kind() const { return m_kind; }
    const CycleTestTemplate& Template() const { return TemplateOf(m_kind); }
    const CYCLE_TEST_SETTINGS& Settings() const { return m_settings; }
    // Takes the values a view read back; the document is modified when any of them differs.
    void SetSettings(const CYCLE_TEST_SETTINGS& settings);
    bool Modified() const { return m_modified; }

    // Empty while the document has never been saved or opened.
    const std::string& Path() const { return m_path; }
    // The file name, or the untitled name given at creation.
    std::string Title() const;
    void SetUntitledName(std::string name) { m_untitled = std::move(name); }

    // Reads the file; on any failure the document keeps its settings and its file.
    std::optional<CError> Open(const std::string& path);
    // Writes the file (atomically: a failed write leaves the old file whole) and makes it the
    // document's file.
    std::optional<CError> Save(const std::string& path);

protected:
    explicit COlvaneDoc(CycleTestKind kind) : m_kind(kind) {}

private:
    CycleTestKind m_kind;
    CYCLE_TEST_SETTINGS m_settings;
    bool m_modified = false;
    std::string m_path;
    std::string m_untitled;
};

// The four document types, one per board kind.
class COlvaneMainDoc final : public COlvaneDoc {
public:
    COlvaneMainDoc() : COlvaneDoc(CycleTestKind::Main) {}
};
class COlvaneRelayDoc final : public COlvaneDoc {
public:
    COlvaneRelayDoc() : COlvaneDoc(CycleTestKind::Relay) {}
};
class COlvaneSensorDoc final : public COlvaneDoc {
public:
    COlvaneSensorDoc() : COlvaneDoc(CycleTestKind::Sensor) {}
};
class COlvaneWirelessDoc final : public COlvaneDoc {
public:
    COlvaneWirelessDoc() : COlvaneDoc(CycleTestKind::Wireless) {}
};

// A new document of `kind`, with the settings of a new document.
std::unique_ptr<COlvaneDoc> MakeOlvaneDoc(CycleTestKind kind);
