#pragma once
// Whole-file reads and writes. A save goes through a temporary file in the same folder and
// a rename, so a failed write never leaves a half-written or empty file behind.
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"

// The file's bytes, or "Could not read <path>." with the system's reason; a missing file is the
// error whose code is ENOENT. Refuses files larger than `maxBytes` rather than reading them whole.
CResult<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes);
inline bool IsMissingFile(const CError& error) { return error.Code() == ENOENT; }

// Replaces `path` (or creates it) with `bytes`; the old file stays intact on any failure.
// A file the user has made read-only is refused, not replaced. Nothing, or "Could not save data
// in <path>." with the system's reason.
std::optional<CError> SaveFileAtomically(const std::string& path, std::string_view bytes);
