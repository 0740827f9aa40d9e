#pragma once
// The names file: the custom gas ranges, gas names and unit names, kept between runs in the
// data folder. Binary, little-endian, version 6:
//   s32 version, s32 N, N x {s32 head, gas, unit, range, format}, s32 G, G x char[20],
//   s32 U, U x char[6]
// The single-byte values of an entry are stored sign-extended (255 as -1).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Error.h"
#include "config/GasTables.h"

class CCustomNameStorage {
public:
    static constexpr int32_t kVersion = 6;
    static constexpr const char* kFileName = "CustomNames.cfg";
    // Earlier versions read this name back while saving the other; such a file is still
    // read when no file of the current name exists.
    static constexpr const char* kOldFileName = "CustomNames1.cfg";

    enum class Status { Loaded, Missing, Empty, ForeignVersion, Damaged, Unreadable };
    struct Parsed {
        Status status = Status::Damaged;
        CustomNames names;
        std::string problem; // what is wrong with a damaged file
    };
    struct LoadResult {
        Status status = Status::Missing;
        std::string path;            // the file read, if any
        std::optional<CError> error; // for the user; nothing when there is nothing to tell
    };

    static std::vector<uint8_t> Serialize(const CustomNames& names);
    // Never reads past the end of `bytes`; counts outside 0..16 are damage.
    static Parsed Parse(std::span<const uint8_t> bytes);

    explicit CCustomNameStorage(std::string dataFolder) : m_folder(std::move(dataFolder)) {}

    std::string Path() const;
    std::string OldPath() const;

    // Replaces the custom tables only when a whole valid file was read; otherwise they keep
    // what they hold. A missing, empty or foreign-version file is passed over in silence.
    LoadResult Load(CGasTables& tables) const;
    // "Could not save data in %s." when the file cannot be written; the old file stays.
    std::optional<CError> Save(const CGasTables& tables) const;

private:
    std::string m_folder;
};
