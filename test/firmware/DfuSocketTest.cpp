// The DFU boot loader across a process boundary: the datagram format both ends parse, and the
// DfuSe model served by CSimDfuServer and reached through CDfuSocketTransport by the same
// device and process code as over USB.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "firmware/DfuProcess.h"
#include "firmware/DfuSocketTransport.h"
#include "firmware/DfuTransportRouter.h"
#include "firmware/FirmwareNotice.h"
#include "links/SeqPacketSocket.h"
#include "sim/dfu/SimDfuDevice.h"
#include "sim/dfu/SimDfuServer.h"
#include "test/firmware/DfuTestFiles.h"

using namespace dfutest;
using namespace std::chrono_literals;

namespace {

// Builds the request that opens a session. It carries only the greeting from DfuSocketHello, and
// wLength is set to the greeting's size, so the decoder's check that the data bytes match wLength
// holds for it.
DfuSocketRequest Open()
{
    DfuSocketRequest r;
    r.data = DfuSocketHello();
    r.length = static_cast<uint16_t>(r.data.size());
    return r;
}

DfuSocketRequest Upload(uint16_t length)
{
    // A device-to-host class request carries no data bytes; length says how many bytes the reply
    // may hold.
    return {.operation = DFU_SOCKET_CLASS_REQUEST, .deviceToHost = true, .request = DFU_UPLOAD, .value = 2,
            .length = length};
}

DfuSocketRequest Download(std::vector<uint8_t> data)
{
    // A host-to-device request carries its bytes, and length is their count, so Download(Bytes(17,
    // 3)) encodes 17 data bytes after the header.
    return {.operation = DFU_SOCKET_CLASS_REQUEST, .request = DFU_DNLOAD, .value = 2,
            .length = static_cast<uint16_t>(data.size()), .data = data};
}

// A server on a fresh socket path, serving a model a test can inspect.
struct ServedDevice {
    // The scratch dir and the model are declared before server, so both exist when the server
    // starts on them. Members are destroyed in reverse order, so the server is torn down before
    // the model it serves.
    ServedDevice()
    {
        std::string error;
        server = CSimDfuServer::Start(sim, CSimDfuDevice::kPath, dir.Path("dfu.sock"), error);
        EXPECT_NE(server, nullptr) << error;
    }
    // The unix: prefix followed by the socket path is the name form that the socket transport and
    // the router open.
    std::string Device() const { return "unix:" + dir.Path("dfu.sock"); }

    ScratchDir dir;
    // The busy times are kept to a few milliseconds so that whole operations over the socket
    // finish quickly; sector erases take no time at all.
    CSimDfuDevice sim{SimDfuTiming{.setAddressMs = 1, .writeMs = 2, .eraseMsPerKiB = 0, .massEraseMs = 10}};
    std::unique_ptr<CSimDfuServer> server;
};

} // namespace

TEST(DfuSocketFormat, RequestsAndRepliesRoundTrip)
{
    // Each request kind is sent through encode and decode: open, upload, download, a descriptor
    // read and an interface selection.
    for (const DfuSocketRequest& request :
         {Open(), Upload(2048), Download(Bytes(17, 3)),
          DfuSocketRequest{.operation = DFU_SOCKET_GET_DESCRIPTOR, .deviceToHost = true, .request = 3, .index = 4,
                           .value = 0x0409, .length = 255},
          DfuSocketRequest{.operation = DFU_SOCKET_SET_INTERFACE, .value = 255, .interfaceNumber = 1}}) {
        const std::vector<uint8_t> datagram = EncodeDfuSocketRequest(request);
        // Only host-to-device requests append their data. Upload(2048) encodes to the header
        // alone, while Download(Bytes(17, 3)) encodes to the header plus 17 bytes.
        EXPECT_EQ(datagram.size(), kDfuSocketHeaderSize + (request.deviceToHost ? 0 : request.length));
        DfuSocketRequest decoded;
        ASSERT_TRUE(DecodeDfuSocketRequest(datagram, decoded));
        EXPECT_EQ(decoded, request);
    }
    const DfuSocketReply data{.result = 3, .data = {1, 2, 3}};
    DfuSocketReply decoded;
    // A reply is decoded against the request it answers, since whether data may come back and how
    // much depends on that request.
    ASSERT_TRUE(DecodeDfuSocketReply(EncodeDfuSocketReply(data), Upload(3), decoded));
    EXPECT_EQ(decoded, data);
    // A failure travels as result -1 with the device's reason as text, and it decodes back
    // unchanged.
    const DfuSocketReply refusal{.result = -1, .error = "request while busy"};
    ASSERT_TRUE(DecodeDfuSocketReply(EncodeDfuSocketReply(refusal), Upload(3), decoded));
    EXPECT_EQ(decoded, refusal);
}

TEST(DfuSocketFormat, MalformedDatagramsAreRefused)
{
    const auto open = EncodeDfuSocketRequest(Open());
    // Copies the datagram with one byte replaced, so each row breaks exactly one field of an
    // otherwise valid open request.
    auto with = [](std::vector<uint8_t> bytes, std::size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> requests = {
        {"shorter than the header", std::vector<uint8_t>(open.begin(), open.begin() + 9)},
        {"unknown operation", with(open, 0, 9)},
        {"direction other than 0 or 1", with(open, 1, 2)},
        {"open with a wrong greeting", with(open, 10, 'X')},
        {"open with a field it does not use", with(open, 2, 1)},
        {"fewer data bytes than wLength", std::vector<uint8_t>(open.begin(), open.end() - 1)},
        {"data on a device-to-host request", [] {
             // A trailing byte makes an upload request carry data, which no device-to-host request
             // may do.
             auto b = EncodeDfuSocketRequest(Upload(4));
             b.push_back(0);
             return b;
         }()},
        {"alternate setting above 255",
         EncodeDfuSocketRequest({.operation = DFU_SOCKET_SET_INTERFACE, .value = 0x100})},
        {"SET_INTERFACE with data", EncodeDfuSocketRequest({.operation = DFU_SOCKET_SET_INTERFACE, .length = 1, .data = {0}})},
        {"SET_INTERFACE from the device",
         EncodeDfuSocketRequest({.operation = DFU_SOCKET_SET_INTERFACE, .deviceToHost = true})},
        {"descriptor request to an interface", with(EncodeDfuSocketRequest({.operation = DFU_SOCKET_GET_DESCRIPTOR,
                                                                             .deviceToHost = true, .length = 18}),
                                                    6, 1)},
    };
    for (const auto& [what, bytes] : requests) {
        // The sentinel 77 shows that a refused datagram leaves the output request as it was, not
        // partly filled.
        DfuSocketRequest r{.request = 77};
        EXPECT_FALSE(DecodeDfuSocketRequest(bytes, r)) << what;
        EXPECT_EQ(r.request, 77) << what << ": untouched";
    }

    const std::vector<std::tuple<const char*, std::vector<uint8_t>, DfuSocketRequest>> replies = {
        {"shorter than its header", {1, 0, 0}, Upload(4)},
        {"more bytes than asked", EncodeDfuSocketReply({.result = 5, .data = Bytes(5, 1)}), Upload(4)},
        {"a count that disagrees with its bytes", {2, 0, 0, 0, 9}, Upload(4)},
        {"data answering a host-to-device request", EncodeDfuSocketReply({.result = 1, .data = {7}}),
         Download({7})},
        {"a failure other than -1", {0xFE, 0xFF, 0xFF, 0xFF}, Upload(4)},
    };
    for (const auto& [what, bytes, request] : replies) {
        // The same rule holds for replies: after a refusal, result keeps its sentinel 42.
        DfuSocketReply r{.result = 42};
        EXPECT_FALSE(DecodeDfuSocketReply(bytes, request, r)) << what;
        EXPECT_EQ(r.result, 42) << what << ": untouched";
    }
}

TEST(DfuSocket, DeviceCodeReadsTheSameBootLoaderThroughTheSocket)
{
    ServedDevice served;
    CSimDfuDevice direct;
    CDfuSocketTransport socket;
    // The same device code runs over the socket and over the in-process model, so any difference
    // in the memory map comes from the transport.
    CSTDevice overSocket(socket), inProcess(direct);
    overSocket.SetDevicePath(served.Device());
    inProcess.SetDevicePath(CSimDfuDevice::kPath);
    ASSERT_TRUE(overSocket.Open()) << overSocket.LastError();
    ASSERT_TRUE(inProcess.Open());
    ASSERT_TRUE(overSocket.BuildMemoryMap()) << overSocket.LastError();
    ASSERT_TRUE(inProcess.BuildMemoryMap());
    EXPECT_EQ(overSocket.TransferSize(), 2048);
    ASSERT_EQ(overSocket.MemoryMap().size(), inProcess.MemoryMap().size());
    for (std::size_t i = 0; i < inProcess.MemoryMap().size(); ++i) {
        EXPECT_EQ(overSocket.MemoryMap()[i].m_name, inProcess.MemoryMap()[i].m_name);
        EXPECT_EQ(overSocket.MemoryMap()[i].m_sectors.size(), inProcess.MemoryMap()[i].m_sectors.size());
    }
    // The alternate setting an earlier host left is changed through the socket, and a refused
    // selection comes back with the device's reason.
    served.sim.LeaveInAlternateSetting(2);
    EXPECT_TRUE(socket.SetAlternateSetting(0, 1)) << socket.LastError();
    EXPECT_EQ(served.sim.AlternateSetting(), 1);
    EXPECT_TRUE(socket.SetAlternateSetting(0, 0)) << socket.LastError();
    EXPECT_EQ(served.sim.AlternateSetting(), 0);
    // A refused selection returns false with the device's reason and leaves the current setting at
    // 0.
    EXPECT_FALSE(socket.SetAlternateSetting(0, 9));
    EXPECT_EQ(socket.LastError(), "SET_INTERFACE: no such alternate setting");
    EXPECT_EQ(served.sim.AlternateSetting(), 0);

    // The device's refusal comes back with its reason.
    uint8_t status[5];
    EXPECT_FALSE(overSocket.ControlRequest(true, DFU_GETSTATUS, 0, status));
    // The refusal is read from the transport's LastError, because the reason comes across the
    // socket.
    EXPECT_EQ(socket.LastError(), "DFU request: GETSTATUS length");

    // One host at a time, as with a claimed interface; the first one's leaving frees it.
    CDfuSocketTransport second;
    // While one host holds the session, a second open is refused as busy.
    EXPECT_FALSE(second.Open(served.Device()));
    EXPECT_EQ(second.LastError(), "open: Resource busy");
    overSocket.Close();
    // The server sees the closed connection on its own thread, so the test polls for up to about
    // 200 ms before it checks that the model has closed.
    for (int i = 0; i < 200 && served.sim.IsOpen(); ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(served.sim.IsOpen()) << "closing the connection closes the device";
    EXPECT_TRUE(second.Open(served.Device())) << second.LastError();

    // The serving process going away is the device leaving the bus.
    served.server->Stop();
    // Once the server stops, a request fails with -1 and the reason No such device, and a new open
    // fails too.
    EXPECT_EQ(second.ClassRequest(true, DFU_GETSTATUS, 0, 0, status), -1);
    EXPECT_EQ(second.LastError(), "DFU request: No such device");
    EXPECT_FALSE(second.Open(served.Device()));
}

TEST(DfuSocket, ServerDropsAHostThatBreaksTheFormat)
{
    ServedDevice served;
    const int fd = ConnectSeqPacket(served.dir.Path("dfu.sock"));
    ASSERT_GE(fd, 0);
    const auto open = EncodeDfuSocketRequest(Open());
    ASSERT_EQ(::send(fd, open.data(), open.size(), 0), static_cast<ssize_t>(open.size()));
    uint8_t reply[16];
    // The open request is answered with a 4-byte reply, after which the model is open.
    EXPECT_EQ(::recv(fd, reply, sizeof reply, 0), 4);
    EXPECT_TRUE(served.sim.IsOpen());
    const uint8_t junk[] = {3, 1, 3, 0, 0, 0, 0, 0, 6};
    ASSERT_EQ(::send(fd, junk, sizeof junk, 0), static_cast<ssize_t>(sizeof junk));
    // A datagram the server cannot decode gets no answer. The server closes the connection, so
    // recv returns 0, and the model is closed with it.
    EXPECT_EQ(::recv(fd, reply, sizeof reply, 0), 0) << "the connection is closed, no answer";
    EXPECT_FALSE(served.sim.IsOpen());
    ::close(fd);
}

TEST(DfuSocket, ProcessUpgradesThroughTheSocket)
{
    ServedDevice served;
    CNotificationQueue queue;
    CDfuSocketTransport socket;
    // Only the pacing fields are shortened; the other limits keep their defaults.
    CDfuProcess process(queue, socket,
                        DfuTiming{.tick = 2ms, .eraseTickSleep = 1ms, .eraseSleepTicks = 2, .verifyEndSleep = 1ms});
    process.SetTarget("DFU", served.Device());
    process.Start();
    for (int i = 0; i < 5000 && process.State() == LINK_CLOSED; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(process.State(), LINK_COMMUNICATING) << process.FailureText();
    const auto image = Bytes(20000, 4);
    ASSERT_EQ(Refusal(process.StartUpgrade(served.dir.Write("fw.dfu", File({Target{.elements = {{0x08000000, image}}}})))),
              "");
    const std::optional<Notification> last = TakeEnd(queue, 10s);
    ASSERT_TRUE(last);
    EXPECT_EQ(ReadDfuNotify(*last).text, "Upgrade finished");
    EXPECT_EQ(served.sim.ReadFlash(0x08000000, image.size()), image);
    EXPECT_EQ(served.sim.SectorErases(), (std::vector<uint32_t>{0x08000000, 0x08004000}));
    // No early polls means the poll time-out each status reply names arrives intact and is waited
    // out.
    EXPECT_EQ(served.sim.EarlyPolls(), 0u) << "the poll time-outs cross the socket intact";
    process.Stop();
}

// One decision for every DFU device name: which names are a DFU device's, which transport opens
// each, and the reason a name is refused or fails to open.
TEST(DfuTransportRouter, EachNameOpensThroughTheTransportThatServesIt)
{
    // Accepted forms are usb:BUS:ADDR, a /dev/bus/usb path down to the device, and unix: with a
    // path. Bus 0, a path that stops at the bus, an empty unix path, tty and sim names, and an
    // empty name are not DFU device names.
    const std::pair<const char*, bool> names[] = {
        {"usb:1:7", true},       {"/dev/bus/usb/001/007", true}, {"unix:/run/dfu.sock", true},
        {"unix:", false},        {"usb:0:1", false},             {"/dev/bus/usb/001", false},
        {"/dev/ttyUSB0", false}, {"sim:dfu", false},             {"", false},
    };
    for (const auto& [name, dfu] : names)
        EXPECT_EQ(IsDfuDeviceName(name), dfu) << name;

    auto refused = OpenDfuTransport("/dev/ttyUSB0");
    ASSERT_FALSE(refused);
    // A name that is not a DFU device's is refused before any open, and the error lists the
    // accepted forms.
    EXPECT_EQ(refused.Error().Message(), "'/dev/ttyUSB0' is not a DFU device (usb:BUS:ADDR, unix:PATH)");
    ScratchDir dir;
    auto missing = OpenDfuTransport("unix:" + dir.Path("none.sock"));
    ASSERT_FALSE(missing);
    // A socket path that does not exist fails with the name followed by the system's reason.
    EXPECT_EQ(missing.Error().Message(), "unix:" + dir.Path("none.sock") + ": No such file or directory");

    // The program's router: the in-process model by its own name, olvane-sim's socket by its name.
    ServedDevice served;
    CSimDfuDevice inProcess;
    CDfuTransportRouter router;
    // The in-process model is registered under its own name, which IsDfuDeviceName refuses. The
    // socket name in the loop below has no registration and still opens.
    router.Route(CSimDfuDevice::kPath, inProcess);
    CSTDevice device(router);
    for (const std::string& name : {std::string(CSimDfuDevice::kPath), served.Device()}) {
        device.SetDevicePath(name);
        ASSERT_TRUE(device.Open()) << name << ": " << router.LastError();
        ASSERT_TRUE(device.BuildMemoryMap()) << name;
        EXPECT_EQ(device.MemoryMap().front().m_name, "Internal Flash") << name;
        device.Close();
    }
    // Closing the device closes whichever transport the router opened for it, here the in-process
    // model.
    EXPECT_FALSE(inProcess.IsOpen()) << "closing the router closes the transport it opened";
    device.SetDevicePath("/dev/ttyUSB0");
    EXPECT_FALSE(device.Open());
    // Through the router, a refused name fails Open with the same text that OpenDfuTransport
    // gives.
    EXPECT_EQ(router.LastError(), "'/dev/ttyUSB0' is not a DFU device (usb:BUS:ADDR, unix:PATH)");
}
