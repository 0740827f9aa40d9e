// dfu-info: what a DfuSe firmware file holds, read and checked as a firmware update would.
#include <cstdio>
#include <string>
#include <vector>

#include "base/JsonString.h"
#include "cli/CliCommand.h"
#include "config/Cp1252.h"
#include "firmware/FirmwareLoad.h"
#include "firmware/Sha256.h"

namespace {

// Target names are 8-bit texts from the file (Windows-1252 like every 8-bit text of the system).
// A target whose bTargetNamed is 2 carries an address offset that the main board's loader adds to
// its element addresses (a card's loader does not): shown as "offset" beside the stored addresses.
void PrintJson(const DFU_IMAGE& image)
{
    const std::vector<DFU_TARGET>& targets = image.m_targets;
    std::printf("{\"vid\":%u,\"pid\":%u,\"bcdDevice\":%u,\"targets\":[", image.m_vendorId, image.m_productId,
                image.m_deviceVersion);
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const DFU_TARGET& target = targets[t];
        std::printf("%s{\"alternate\":%u,\"named\":%u,\"name\":%s,", t ? "," : "", target.m_alternateSetting,
                    target.m_targetNamed, JsonString(Cp1252ToUtf8(target.m_name)).c_str());
        if (target.m_targetNamed == 2)
            std::printf("\"offset\":%u,", target.m_addressOffset);
        std::printf("\"elements\":[");
        for (std::size_t e = 0; e < target.m_elements.size(); ++e) {
            const FIRMWARE_ELEMENT& element = target.m_elements[e];
            std::printf("%s{\"address\":%u,\"size\":%u,\"sha256\":\"%s\"}", e ? "," : "", element.m_address,
                        element.m_size, CSha256::HexDigest(element.m_data).c_str());
        }
        std::printf("]}");
    }
    std::printf("]}\n");
}

void PrintText(const DFU_IMAGE& image)
{
    const std::vector<DFU_TARGET>& targets = image.m_targets;
    std::printf("vendor 0x%04X, product 0x%04X, device 0x%04X, %zu target(s)\n", image.m_vendorId,
                image.m_productId, image.m_deviceVersion, targets.size());
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const DFU_TARGET& target = targets[t];
        std::printf("target %zu: alternate %u, named %u, name %s, ", t, target.m_alternateSetting,
                    target.m_targetNamed, JsonString(Cp1252ToUtf8(target.m_name)).c_str());
        if (target.m_targetNamed == 2)
            std::printf("offset 0x%08X, ", target.m_addressOffset);
        std::printf("%zu element(s)\n", target.m_elements.size());
        for (const FIRMWARE_ELEMENT& element : target.m_elements)
            std::printf("  0x%08X %10u bytes  sha256 %s\n", element.m_address, element.m_size,
                        CSha256::HexDigest(element.m_data).c_str());
    }
}

int RunDfuInfo(CCliArgs& args, const CliGlobals&)
{
    const bool json = args.Flag("--json");
    const auto path = args.Positional();
    if (std::string problem = args.Finish(); !problem.empty())
        return CliFail(CLI_USAGE, problem);
    if (!path)
        return CliFail(CLI_USAGE, "dfu-info needs a file");

    DFU_IMAGE image;
    std::string error;
    if (!ReadDfuImage(*path, image, error))
        return CliFail(CLI_FAILED, error);
    if (json)
        PrintJson(image);
    else
        PrintText(image);
    return CLI_OK;
}

} // namespace

OLVANE_CLI_COMMAND("dfu-info", "dfu-info FILE [--json]   targets and elements of a DfuSe firmware file",
                   RunDfuInfo);
