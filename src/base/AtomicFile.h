#pragma once
// Whole-file reads and writes. A save goes through a temporary file in the same folder and
// a rename, so a failed write never leaves a half-written or empty file behind.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct FileRead {
    enum Status { Read, Missing, Failed };
    Status status = Failed;
    std::string bytes;
    std::string reason; // why it failed (Failed only)
};

// Refuses files larger than `maxBytes` rather than reading them whole.
FileRead ReadWholeFile(const std::string& path, std::size_t maxBytes);

// Replaces `path` (or creates it) with `bytes`; the old file stays intact on any failure.
// A file the user has made read-only is refused, not replaced. Returns the reason on failure.
std::optional<std::string> SaveFileAtomically(const std::string& path, std::string_view bytes);
