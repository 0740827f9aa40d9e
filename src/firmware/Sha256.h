#pragma once
// SHA-256 (FIPS 180-4), so firmware images can be identified by a digest without pulling in a
// crypto library for one hash.
#include <array>
#include <cstdint>
#include <span>
#include <string>

class CSha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    CSha256();
    void Update(std::span<const uint8_t> bytes);
    // Ends the hash; the object must not be updated afterwards.
    Digest Final();

    // The digest of `bytes` as 64 lower-case hex digits.
    static std::string HexDigest(std::span<const uint8_t> bytes);

private:
    void Compress(const uint8_t* block);

    std::array<uint32_t, 8> m_state;
    std::array<uint8_t, 64> m_block{};
    std::size_t m_blockUsed = 0;
    uint64_t m_length = 0; // bytes hashed so far
};
