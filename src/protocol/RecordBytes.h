#pragma once
// A record's wire bytes and back: records are byte-packed, so their images are the wire format.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

template <class T> std::vector<uint8_t> RecordBytes(const T& record)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return {p, p + sizeof record};
}

// The record in `bytes`; missing bytes read as zero, extra bytes are ignored.
template <class T> T RecordFrom(std::span<const uint8_t> bytes)
{
    T record{};
    std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
    return record;
}
