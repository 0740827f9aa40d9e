#pragma once
// The program's version texts and numbers, from the build.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct VersionInfo {
    std::string title;                // product name
    std::array<std::string, 4> lines; // company, "Version a.b.c", legal notice, comments
    std::vector<std::string> credits;
    std::array<int, 4> numbers{};     // from the product version "a.b.c.d"; missing parts are 0

    // a.b.c.d packed as (a << 24) + (b << 16) + (c << 8) + d.
    int32_t Packed() const;

    static VersionInfo FromBuild();
    // The numbers and version line of a product version text.
    void SetProductVersion(const std::string& text);
};
