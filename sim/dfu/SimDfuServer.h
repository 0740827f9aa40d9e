#pragma once
// Serves a DFU device (the DfuSe boot-loader model) to other processes on a Unix socket, in the
// request/reply datagrams of src/firmware/DfuSocketTransport.h. One host at a time has the
// device open, as with a claimed USB interface; a second is refused with "Resource busy". A
// host that closes its connection, or breaks the format, closes the device.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/EventFd.h"
#include "firmware/DfuTransport.h"

class CSimDfuServer {
public:
    // Listens at `socketPath` and opens `device` at `devicePath` for each host. nullptr with
    // `error` set when the socket cannot be created.
    static std::unique_ptr<CSimDfuServer> Start(IDfuTransport& device, std::string devicePath,
                                                std::string socketPath, std::string& error);
    ~CSimDfuServer();
    CSimDfuServer(const CSimDfuServer&) = delete;
    CSimDfuServer& operator=(const CSimDfuServer&) = delete;

    // Ends the serving thread, closes the device and removes the socket.
    void Stop();
    const std::string& SocketPath() const { return m_socketPath; }

private:
    CSimDfuServer(IDfuTransport& device, std::string devicePath, std::string socketPath);
    void Run();
    void Accept();
    // Answers one datagram of the host; false when the connection is to be dropped.
    bool Serve();
    void DropHost();
    // Answers the request of a host that came while another has the device, then lets it go.
    void Refuse(int fd);

    IDfuTransport& m_device;
    const std::string m_devicePath;
    const std::string m_socketPath;
    int m_listen = -1;
    int m_host = -1;
    std::vector<int> m_refused; // hosts waiting to be told the device is busy
    CEventFd m_stop;
    std::thread m_thread;
};
