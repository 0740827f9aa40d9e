/*
 * Names DFU status codes by indexing a table kept in code order, with a hex text for codes past
 * its end.
 */
#include "firmware/DfuCodes.h"

#include <cstdio>
#include <iterator>

std::string DfuStatusName(uint8_t status)
{
    static constexpr const char* kNames[] = {
        "OK",      "errTARGET", "errFILE",    "errWRITE",      "errERASE",    "errCHECK_ERASED",
        "errPROG", "errVERIFY", "errADDRESS", "errNOTDONE",    "errFIRMWARE", "errVENDOR",
        "errUSBR", "errPOR",    "errUNKNOWN", "errSTALLEDPKT",
    };
    // Example: 0x03 gives errWRITE, while 0x10 or higher gives "status 0x10".
    if (status < std::size(kNames))
        return kNames[status];
    char text[16];
    std::snprintf(text, sizeof text, "status 0x%02X", status);
    return text;
}
