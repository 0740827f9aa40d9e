#pragma once
// USB DFU 1.1 request, state and status codes, and the DfuSe commands carried in DFU_DNLOAD.
#include <cstdint>
#include <string>

enum DfuRequest : uint8_t {
    DFU_DETACH = 0,
    DFU_DNLOAD = 1,
    DFU_UPLOAD = 2,
    DFU_GETSTATUS = 3,
    DFU_CLRSTATUS = 4,
    DFU_GETSTATE = 5,
    DFU_ABORT = 6,
};

enum DfuState : uint8_t {
    DFU_STATE_APP_IDLE = 0,
    DFU_STATE_APP_DETACH = 1,
    DFU_STATE_IDLE = 2,
    DFU_STATE_DNLOAD_SYNC = 3,
    DFU_STATE_DNBUSY = 4,
    DFU_STATE_DNLOAD_IDLE = 5,
    DFU_STATE_MANIFEST_SYNC = 6,
    DFU_STATE_MANIFEST = 7,
    DFU_STATE_MANIFEST_WAIT_RESET = 8,
    DFU_STATE_UPLOAD_IDLE = 9,
    DFU_STATE_ERROR = 10,
};

enum DfuStatusCode : uint8_t {
    DFU_STATUS_OK = 0x00,
    DFU_STATUS_ERR_TARGET = 0x01,
    DFU_STATUS_ERR_FILE = 0x02,
    DFU_STATUS_ERR_WRITE = 0x03,
    DFU_STATUS_ERR_ERASE = 0x04,
    DFU_STATUS_ERR_CHECK_ERASED = 0x05,
    DFU_STATUS_ERR_PROG = 0x06,
    DFU_STATUS_ERR_VERIFY = 0x07,
    DFU_STATUS_ERR_ADDRESS = 0x08,
    DFU_STATUS_ERR_NOTDONE = 0x09,
    DFU_STATUS_ERR_FIRMWARE = 0x0A,
    DFU_STATUS_ERR_VENDOR = 0x0B,
    DFU_STATUS_ERR_USBR = 0x0C,
    DFU_STATUS_ERR_POR = 0x0D,
    DFU_STATUS_ERR_UNKNOWN = 0x0E,
    DFU_STATUS_ERR_STALLEDPKT = 0x0F,
};

// DfuSe commands: a DFU_DNLOAD with block number 0; data blocks start at block number 2.
enum : uint8_t {
    DFUSE_CMD_GET_COMMANDS = 0x00,
    DFUSE_CMD_SET_ADDRESS = 0x21,
    DFUSE_CMD_ERASE = 0x41,
};
inline constexpr uint16_t kDfuseCommandBlock = 0;
inline constexpr uint16_t kDfuseFirstDataBlock = 2;

// The six bytes of DFU_GETSTATUS.
struct DFU_STATUS {
    uint8_t m_status = 0;
    uint32_t m_pollTimeout = 0; // ms before the next DFU_GETSTATUS
    uint8_t m_state = 0;
    uint8_t m_string = 0;
};

// The status code's DFU 1.1 name, "errWRITE"; "status 0x%02X" for codes it does not define.
std::string DfuStatusName(uint8_t status);
