#pragma once
// Faults of the simulated DFU boot loader, as olvane-sim --kind dfu --fault takes them:
//   unplug[@requests=N]   the device leaves the bus after N more class requests (default at once)
//   write-protect:ADDR    erases and writes of the sector starting at ADDR (0x hex) fail with
//                         errERASE / errWRITE
//   stuck-busy            dfuDNBUSY never ends
//   ignore-clrstatus      DFU_CLRSTATUS is acknowledged but changes nothing
//   alternate:N           the DFU interface is in alternate setting N (an earlier host chose it)
//                         until a SET_INTERFACE; outside setting 0 the flash refuses every address
#include <string>
#include <string_view>

class CSimDfuDevice;

// False with `error` set when `text` is not one of the faults above; the device is untouched.
bool ApplySimDfuFault(std::string_view text, CSimDfuDevice& device, std::string& error);
// The block of text olvane-sim --help shows for the DFU device's --fault.
std::string_view SimDfuFaultHelp();
