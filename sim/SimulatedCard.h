#pragma once
// A relay or sensor card on a pseudo-terminal: the PC opens the slave with its ordinary serial
// code and exchanges frames with the board model behind the master.
#include "sim/SimulatedBoard.h"

class CSimulatedCard final : public CSimulatedBoard {
public:
    // A frame whose rest does not arrive within this time is dropped, as the card's receiver
    // would, so the next command starts clean.
    static constexpr std::chrono::milliseconds kFrameGapTimeout{100};

    explicit CSimulatedCard(const SimulatedBoardOptions& options);
    ~CSimulatedCard() override;

private:
    bool PlugIn();
    void AddPollFds(std::vector<pollfd>& fds) override;
    void OnPollEvents(std::span<const pollfd> fds, TimePoint now) override;
    std::optional<TimePoint> OnTime(TimePoint now) override;
    bool SendOutput(std::span<const uint8_t> bytes) override;
    void Unplug(std::optional<std::chrono::milliseconds> replugAfter, TimePoint now) override;
    void CloseTransport() override;
    bool Ready(std::string& error) const override;
    // Takes every whole frame from the receive buffer; false when the card was unplugged.
    bool TakeFrames(TimePoint now);
    std::vector<uint8_t> EncodeAnswer(const BoardAnswer& answer, const ExchangeFaults& faults) const;

    int m_master = -1;
    int m_slave = -1; // held open so the master never sees a hang-up between PC sessions
    std::vector<uint8_t> m_rx;
    TimePoint m_rxDeadline{};
    std::optional<TimePoint> m_replugAt;
    std::string m_openError;
};
