#pragma once
// The main board as a HID device on SOCK_SEQPACKET sockets: each new connection gets the
// declaration datagram (links/HidSocketTransport.h), then input reports (the pushed status in
// report 1, answers in reports 2 to 6) and takes output reports. One host at a time, as over
// USB: a new connection replaces the old one.
#include <memory>

#include "links/HidSocketTransport.h"
#include "sim/SimulatedBoard.h"

class CSimulatedMainBoard final : public CSimulatedBoard {
public:
    static constexpr uint16_t kVendorId = 0x1FC9;
    static constexpr uint16_t kProductId = 0x8002;
    // Report id and response type, then the 2040-byte MAIN_DIAGNOSTICS, the longest record.
    static constexpr uint16_t kInputReportLength = 2 + sizeof(MAIN_DIAGNOSTICS);
    // Report id and command, then the payload of report 6 at its longest.
    static constexpr uint16_t kOutputReportLength = 2050;

    explicit CSimulatedMainBoard(const SimulatedBoardOptions& options);
    ~CSimulatedMainBoard() override;

    std::unique_ptr<IHidTransport> CreateHidTransport() override;

    // Where the connections of this process come in: one end of a socketpair is handed to the
    // transport, the other queued here for the board's thread.
    class CDoor;

private:
    bool Listen();
    void Accept(int fd, TimePoint now);
    void DropClient();
    void AddPollFds(std::vector<pollfd>& fds) override;
    void OnPollEvents(std::span<const pollfd> fds, TimePoint now) override;
    std::optional<TimePoint> OnTime(TimePoint now) override;
    bool SendOutput(std::span<const uint8_t> bytes) override;
    void Unplug(std::optional<std::chrono::milliseconds> replugAfter, TimePoint now) override;
    void SilencePushes(std::chrono::milliseconds time, TimePoint now) override;
    void CloseTransport() override;
    bool Ready(std::string& error) const override;
    // Handles one output report; false when it unplugged the board.
    bool OnReport(std::span<const uint8_t> report, TimePoint now);
    std::vector<uint8_t> EncodeAnswer(const BoardAnswer& answer, const ExchangeFaults& faults) const;
    HidDeviceInfo Declaration() const;

    std::string m_socketPath;
    std::string m_listenError;
    int m_listen = -1;
    int m_client = -1;
    std::shared_ptr<CDoor> m_door;
    TimePoint m_nextPush{};
    TimePoint m_pushSilentUntil{};
    std::optional<TimePoint> m_replugAt;
};
