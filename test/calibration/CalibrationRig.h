#pragma once
// A simulated board and the PC's own link and CDevice talking to it, as the calibration
// procedures meet a board: the main board on its in-process HID seam, a sensor card on a
// pseudo-terminal. Ready once the board is identified and every record it has was read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "links/HidLink.h"
#include "links/SerialLink.h"
#include "protocol/Device.h"
#include "protocol/RecordBytes.h"
#include "sim/SimulatedBoard.h"

class CCalibrationRig {
public:
    explicit CCalibrationRig(BoardKind kind, std::chrono::milliseconds adjustTime = std::chrono::milliseconds(300))
    {
        SimulatedBoardOptions options;
        options.kind = kind;
        std::string error;
        m_board = CSimulatedBoard::Start(options, error);
        if (!m_board) {
            ADD_FAILURE() << error;
            return;
        }
        m_board->Edit([&](CBoardModel& m) { m.Calibration().SetAdjustTime(adjustTime); });
        if (kind == BoardKind::Main) {
            m_link = std::make_unique<CHidLink>(m_device, [this](const std::string&) { return m_board->CreateHidTransport(); });
            m_link->SetTarget("main", "sim");
        } else {
            m_link = std::make_unique<CSerialLink>(m_device);
            m_link->SetTarget(m_board->DevicePath(), m_board->DevicePath());
        }
        m_link->Start();
        EXPECT_TRUE(WaitUntilReady()) << "the board was not identified and read";
    }
    ~CCalibrationRig()
    {
        if (m_link)
            m_link->Stop();
        if (m_board)
            m_board->Stop();
    }

    CDevice& Device() { return m_device; }
    CSimulatedBoard& Board() { return *m_board; }

    // Every record read, nothing waiting to go out.
    bool Settled() const
    {
        for (uint8_t c : {CMD_READ_IDENTITY, CMD_READ_MAIN_DIAGNOSTICS, CMD_READ_420_INPUT_CALIBRATION,
                          CMD_READ_420_OUTPUT_CALIBRATION, CMD_CALIBRATE})
            if (m_device.IsPending(c))
                return false;
        return m_device.Identified() && m_device.AllChannelsIdle() && !m_device.AnyWritePending();
    }
    // Identification and every channel record take a second or two, far longer on a busy
    // machine; the wait ends as soon as they are in.
    bool WaitUntilReady()
    {
        return Wait([this] {
            if (!Settled())
                return false;
            // The live channel entries have arrived too.
            const DeviceImage image = m_device.ReadImage();
            return image.identity.m_deviceType == DEVICE_TYPE_MAIN ? image.mainDiagnostics.m_cardSlotTypes[0] != 0
                                                                   : image.sensorStatus.m_header.m_initializeState != 0;
        }, std::chrono::milliseconds(20000));
    }

    static bool Wait(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Every CALIBRATION_COMMAND the board has received, in order.
    std::vector<CALIBRATION_COMMAND> Received() const
    {
        std::vector<CALIBRATION_COMMAND> out;
        m_board->Inspect([&](const CBoardModel& m) { out = m.Calibration().Received(); });
        return out;
    }
    // The payloads of `command` the board received on the wire, in order.
    std::vector<std::vector<uint8_t>> Payloads(uint8_t command) const
    {
        std::vector<std::vector<uint8_t>> out;
        const bool hid = m_board->Kind() == BoardKind::Main;
        for (const TraceEntry& e : m_board->Trace()) {
            const std::size_t header = hid ? 2 : kFrameHeaderSize;
            if (e.tx || e.bytes.size() < header || e.bytes[hid ? 1 : 0] != command)
                continue;
            // A HID output report is padded to its full length: the payload is the command's size.
            const std::size_t size = std::min<std::size_t>(
                e.bytes.size() - header, CommandPayloadSize(command, DeviceTypeOf(m_board->Kind())).value_or(0));
            out.emplace_back(e.bytes.begin() + static_cast<std::ptrdiff_t>(header),
                             e.bytes.begin() + static_cast<std::ptrdiff_t>(header + size));
        }
        return out;
    }
    template <class T> T Stored(uint8_t readCommand)
    {
        T record{};
        m_board->Edit([&](CBoardModel& m) { record = RecordFrom<T>(m.StoredRecord(readCommand)); });
        return record;
    }
    // Changes a channel's stored record as the board's own display would, and waits until the
    // PC has read it back.
    void ChangeSettings(int channel, const std::function<void(CHANNEL_SETTINGS&)>& edit)
    {
        const auto record = Change<CHANNEL_SETTINGS>(static_cast<uint8_t>(CMD_READ_CHANNEL_SETTINGS + channel), edit);
        EXPECT_TRUE(Wait([&] {
            const CHANNEL_SETTINGS now = m_device.ReadChannelSettings(channel);
            return std::memcmp(&now, &record, sizeof record) == 0;
        }));
        EXPECT_TRUE(WaitUntilReady());
    }
    void ChangeCalibration(int channel, const std::function<void(CHANNEL_CALIBRATION&)>& edit)
    {
        const auto record = Change<CHANNEL_CALIBRATION>(static_cast<uint8_t>(CMD_READ_CHANNEL_CALIBRATION + channel), edit);
        EXPECT_TRUE(Wait([&] {
            const CHANNEL_CALIBRATION now = m_device.ReadChannelCalibration(channel);
            return std::memcmp(&now, &record, sizeof record) == 0;
        }));
        EXPECT_TRUE(WaitUntilReady());
    }

private:
    template <class T> T Change(uint8_t readCommand, const std::function<void(T&)>& edit)
    {
        T record{};
        m_board->Edit([&](CBoardModel& m) {
            std::span<uint8_t> bytes = m.StoredRecord(readCommand);
            record = RecordFrom<T>(bytes);
            edit(record);
            std::memcpy(bytes.data(), &record, std::min(bytes.size(), sizeof record));
            m.MarkChanged(readCommand);
        });
        return record;
    }

    CDevice m_device;
    std::unique_ptr<CSimulatedBoard> m_board;
    std::unique_ptr<IConnection> m_link;
};
