// test ethernet: the Ethernet test ("Ethernet Test") of the main board, without a test mode:
// shows the board's network fields, sends one ICMP echo to the board's address and shows the
// result; passes on "Success!".
#include "cli/CliBoardTest.h"
#include "cli/TestBackend.h"
#include "hwtest/IcmpEcho.h"
#include "protocol/Device.h"
#include "protocol/RecordText.h"

namespace {

class CEthernetJob final : public ITestJob {
public:
    CResult<uint32_t> Mode(uint32_t deviceType) const override
    {
        if (deviceType != DEVICE_TYPE_MAIN)
            return CError("the Ethernet test is for a main board");
        return uint32_t{TEST_MODE_NONE};
    }

    int Run(CTestRun& run) override
    {
        CDevice& device = run.Device();
        if (!ReadTestRecord(run, CMD_READ_MAIN_DIAGNOSTICS))
            return CLI_FAILED;
        const MAIN_DIAGNOSTICS d = device.Read(&DeviceImage::mainDiagnostics);
        run.Show("IP Address", Ipv4Text(d.m_ipAddress));
        run.Show("Subnet Mask", Ipv4Text(d.m_subnetMask));
        run.Show("Gateway", Ipv4Text(d.m_gatewayAddress));
        run.Show("Mode", std::string(NetworkModeText(d.m_networkMode)));
        run.Show("MAC Address", MacAddressText(d.m_macAddress));
        const EchoStatus status =
            SendEcho({d.m_ipAddress[0], d.m_ipAddress[1], d.m_ipAddress[2], d.m_ipAddress[3]});
        run.Show("Status", EchoResultText(status));
        if (status != EchoStatus::Success)
            return run.Fail("the board at " + Ipv4Text(d.m_ipAddress) + " did not answer: " + EchoResultText(status));
        return run.End();
    }
};

CResult<std::unique_ptr<ITestJob>> Parse(CCliArgs&) { return std::unique_ptr<ITestJob>(std::make_unique<CEthernetJob>()); }

} // namespace

OLVANE_TEST_BACKEND("ethernet", "   pings the board's address; prints the network fields and the result", Parse);
