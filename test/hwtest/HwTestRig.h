#pragma once
// One simulated board of each kind, served in this process on its real transport and reached
// through the hardware poller, links and CDevice, as the program and olvane-cli reach a board.
// The hardware test procedures run against it without a window.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/NotifySink.h"
#include "base/ServiceLog.h"
#include "hwtest/TestModeSession.h"
#include "links/FixedDeviceList.h"
#include "links/HardwarePoller.h"
#include "sim/SimulatedBoard.h"
#include "test/support/SimReceived.h"

class CBoardRig {
public:
    explicit CBoardRig(BoardKind kind)
    {
        std::string error;
        m_board = CSimulatedBoard::Start({.kind = kind}, error);
        DeviceLists lists;
        if (kind == BoardKind::Main)
            lists.hid.push_back({"sim:main", "sim:main", kMainBoardVendorId, kMainBoardProductId});
        else if (m_board)
            lists.com.push_back({"sim card", m_board->DevicePath()});
        CSimulatedBoard* board = m_board.get();
        m_poller = std::make_unique<CHardwarePoller>(
            &m_notifications, m_log, std::make_unique<CFixedDeviceList>(lists),
            [board](const std::string&) { return board ? board->CreateHidTransport() : nullptr; });
        m_poller->Start();
    }
    ~CBoardRig()
    {
        m_poller->Stop();
        if (m_board)
            m_board->Stop();
    }

    CDevice& Device() { return m_poller->Device(); }
    CSimulatedBoard& Board() { return *m_board; }
    CServiceLog& Log() { return m_log; }

    // Polls `done` every 2 ms until it holds or `limit` has passed.
    static bool WaitUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // The board identified and its first status in: its test state can be compared.
    bool WaitReady()
    {
        return m_board && WaitUntil([&] { return Device().Identified() && Device().GetRunState() >= RUN_STATE_TESTING; });
    }

private:
    CServiceLog m_log;
    CNotificationQueue m_notifications;
    std::unique_ptr<CSimulatedBoard> m_board;
    std::unique_ptr<CHardwarePoller> m_poller;
};

// A rig whose board is held in `mode` for the rig's lifetime (left when it ends).
struct CModeRig {
    CBoardRig rig;
    std::optional<CTestModeSession> session;
    CModeRig(BoardKind kind, uint32_t mode) : rig(kind)
    {
        if (!rig.WaitReady())
            return;
        session.emplace(rig.Device(), mode);
        session->Enter();
        TickUntilSettled(*session, nullptr);
    }
    bool Ready() const { return session && session->Active(); }
};
