#pragma once
// What the DFU device access needs from USB: descriptor reads and class control requests to
// the DFU interface. The libusb backend reaches real boot loaders; the simulator's DfuSe model
// sits behind the same interface.
#include <cstdint>
#include <span>
#include <string>

class IDfuTransport {
public:
    virtual ~IDfuTransport() = default;

    // Opens the device at `path` (the backend's own kind of device path).
    virtual bool Open(const std::string& path) = 0;
    virtual void Close() = 0;
    // A standard GET_DESCRIPTOR request; the number of bytes received, or -1.
    virtual int GetDescriptor(uint8_t type, uint8_t index, uint16_t language, std::span<uint8_t> out) = 0;
    // Claims interface `interfaceNumber` where it is not claimed yet and selects its alternate
    // setting (a standard SET_INTERFACE). A device keeps the setting an earlier host chose until
    // it is reset, so the memory a DfuSe command reaches is only known once this has succeeded.
    virtual bool SetAlternateSetting(uint16_t interfaceNumber, uint8_t alternateSetting) = 0;
    // A class request to interface `interfaceNumber`: host to device sends `data`, device to host
    // fills it. The number of bytes moved, or -1.
    virtual int ClassRequest(bool deviceToHost, uint8_t request, uint16_t value, uint16_t interfaceNumber,
                             std::span<uint8_t> data) = 0;
    // The system's text for the last failure.
    virtual std::string LastError() const = 0;
};
