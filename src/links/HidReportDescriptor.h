#pragma once
// The report lengths a HID report descriptor declares, per report id and per kind, the way the
// HID link needs them: the longest input, output and feature report, each with its id byte
// (a device without report ids still gets the leading 0 byte).
#include <array>
#include <cstdint>
#include <span>

struct HidReportSizes {
    bool numbered = false; // the descriptor uses report ids
    // Data bits declared per report id (index 0 when the device has no ids).
    std::array<uint32_t, 256> inputBits{};
    std::array<uint32_t, 256> outputBits{};
    std::array<uint32_t, 256> featureBits{};

    // Bytes of the longest report of the kind, id byte included; 0 when there is none.
    uint32_t InputLength() const { return Longest(inputBits); }
    uint32_t OutputLength() const { return Longest(outputBits); }
    uint32_t FeatureLength() const { return Longest(featureBits); }
    // Bytes of one output report, id byte included; 0 when the id is not declared.
    uint32_t OutputLength(uint8_t id) const;

private:
    static uint32_t Longest(const std::array<uint32_t, 256>& bits);
};

// False when the descriptor is malformed: an item running past the end, report id 0, a
// push/pop stack that over- or underflows.
bool ParseHidReportDescriptor(std::span<const uint8_t> descriptor, HidReportSizes& sizes);
