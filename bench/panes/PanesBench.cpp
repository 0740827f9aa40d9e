// bench_panes: what the status display costs.
//   refresh       one full refresh of the main-board layout's panes (status, inputs/outputs,
//                 sensors at one card slot) from the device image, the painting of what changed
//                 included, with every value changed since the last refresh (the worst case) and
//                 with none changed (nothing is rewritten, so nothing is painted);
//                 median and 95th percentile, and the ratio of the median to the 300 ms refresh
//                 interval of the frame
//   CPU           CPU time of the whole application process (frame, poller, link and the
//                 in-process simulated board) over 10 s while the main board pushes its status
//                 every 100 ms, with the main board's panes shown and with them hidden: per cent
//                 of one core, and the share the panes add
// Run with QT_QPA_PLATFORM=offscreen (set when unset).
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QSettings>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

#include "panes/gui/PaneDeviceStatusMain.h"
#include "panes/gui/PaneDock.h"
#include "panes/gui/PaneInputsOutputsMain.h"
#include "panes/gui/PaneSensors.h"
#include "protocol/Device.h"
#include "test/support/GuiTestSupport.h"

namespace {

template <class T> std::span<const uint8_t> Bytes(const T& record)
{
    return {reinterpret_cast<const uint8_t*>(&record), sizeof record};
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Two board states that differ in every value the panes show.
void Feed(CDevice& device, int variant)
{
    MAIN_STATUS s{};
    s.m_temperature = static_cast<int16_t>(variant ? 312 : -12);
    s.m_vddMillivolts = static_cast<int16_t>(3298 + variant);
    s.m_v24Millivolts = static_cast<int16_t>(24120 + variant);
    s.m_chargingMillivolts = static_cast<int16_t>(13650 + variant);
    s.m_powerSource = static_cast<uint8_t>(variant);
    s.m_chargingState = static_cast<uint8_t>(1 + variant);
    s.m_frequency = static_cast<uint16_t>(32768 + variant);
    s.m_vinMillivolts = static_cast<int16_t>(24080 + variant);
    s.m_errorFlags = variant ? 0x0C06 : 0x0100;
    s.m_leds = variant ? 0x05 : 0x02;
    s.m_adcBatteryCharge = static_cast<uint16_t>(3412 + variant);
    s.m_adc24V = static_cast<uint16_t>(2989 + variant);
    s.m_adcInternalReference = static_cast<uint16_t>(1489 + variant);
    s.m_adcTemperature = static_cast<uint16_t>(942 + variant);
    s.m_inputPins = variant ? 0x7F : 0x00;
    s.m_outputPins = variant ? 0x1FFFFFu : 0u;
    s.m_header.m_runState = RUN_STATE_RUNNING;
    device.DecodeResponse(RSP_MAIN_STATUS, Bytes(s));
    MAIN_DIAGNOSTICS d{};
    for (int c = 0; c < kMaxChannels; ++c) {
        CHANNEL_STATUS& st = d.m_channels[c];
        st.m_channelState = 2;
        st.m_reading = 12345 + variant;
        st.m_adc = static_cast<uint16_t>(6500 + variant);
        st.m_stableAdc = static_cast<uint16_t>(6496 + variant);
        st.m_lelAdc = static_cast<uint16_t>(7700 + variant);
        st.m_noise = static_cast<uint8_t>(7 + variant);
        st.m_lelNoise = static_cast<uint8_t>(3 + variant);
        st.m_pwm = static_cast<uint16_t>(8000 + variant);
        st.m_outputMicroamps = static_cast<uint16_t>(4000 + variant * 10);
        st.m_quality = static_cast<uint16_t>(variant ? 0x1B1B : 0);
        st.m_alarms = static_cast<uint8_t>(variant);
    }
    device.DecodeResponse(RSP_MAIN_DIAGNOSTICS, Bytes(d));
}

struct Figures {
    double median, p95;
};

Figures Measure(const std::function<void(int)>& refresh, int rounds)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        refresh(i);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100]};
}

void RefreshBench()
{
    CDevice device;
    DEVICE_IDENTITY id{};
    id.m_deviceType = DEVICE_TYPE_MAIN;
    device.DecodeResponse(RSP_IDENTITY, Bytes(id));
    for (int c = 0; c < kMaxChannels; ++c) {
        CHANNEL_SETTINGS s{};
        s.s_channelState = 2;
        s.s_sensorHead = 2;
        s.s_sensorFormat = 2;
        s.s_sensorRange = 100000;
        std::memcpy(s.s_sensorGasName, "Methane", 7);
        std::memcpy(s.s_sensorUnitName, "%LEL", 4);
        device.DecodeResponse(static_cast<uint8_t>(RSP_CHANNEL_SETTINGS + c), Bytes(s));
    }
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* status = new CPaneDeviceStatusMain;
    auto* io = new CPaneInputsOutputsMain;
    auto* sensors = new CPaneSensors;
    sensors->SetPageSource([] { return 1; });
    for (CPaneDialogEx* pane : std::initializer_list<CPaneDialogEx*>{status, io, sensors}) {
        row->addWidget(pane);
        pane->InitPane();
    }
    window.resize(1800, 800);
    window.show();
    QCoreApplication::processEvents();
    sensors->OnConnected(device);
    auto refresh = [&](int i, bool change) {
        if (change)
            Feed(device, i % 2);
        for (CPaneDialogEx* pane : std::initializer_list<CPaneDialogEx*>{status, io, sensors})
            pane->UpdateValues(device);
        QCoreApplication::processEvents(); // the rewritten fields paint here
    };
    Feed(device, 1);
    refresh(0, false);
    const Figures changed = Measure([&](int i) { refresh(i, true); }, 400);
    const Figures same = Measure([&](int i) { refresh(i, false); }, 400);
    std::printf("refresh, every value changed: median %.3f ms, p95 %.3f ms, ratio to the 300 ms interval %.4f\n",
                changed.median, changed.p95, changed.median / 300.0);
    std::printf("refresh, nothing changed:     median %.3f ms, p95 %.3f ms, ratio to the 300 ms interval %.4f\n",
                same.median, same.p95, same.median / 300.0);
}

double CpuPercent(int seconds)
{
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    WaitFor([] { return false; }, seconds * 1000);
    return (CpuSeconds() - cpu0) * 100.0 / (static_cast<double>(wall.elapsed()) / 1000.0);
}

void CpuBench()
{
    TestFolders folders;
    CQelOlvaneApp app(folders.Options(true));
    if (!app.InitInstance() || !SelectBoard(app, "Simulated main board", DEVICE_TYPE_MAIN)) {
        std::printf("CPU: the simulated main board did not come up\n");
        return;
    }
    CMainFrame& frame = *app.MainFrame();
    frame.resize(1600, 1000);
    frame.show();
    frame.SensorsCombo()->setCurrentIndex(1);
    emit frame.SensorsCombo()->activated(1);
    WaitFor([] { return false; }, 2000);
    const auto panes = frame.Panes(DEVICE_TYPE_MAIN);
    for (CPaneDock* dock : panes)
        dock->show();
    const double shown = CpuPercent(10);
    for (CPaneDock* dock : panes)
        dock->hide();
    const double hidden = CpuPercent(10);
    std::printf("CPU, main board pushing status every 100 ms, panes shown:  %.2f %% of one core\n", shown);
    std::printf("CPU, the same with the panes hidden:                       %.2f %% of one core\n", hidden);
    std::printf("CPU added by the panes:                                   %.2f %% of one core (target < 3 %% in all)\n",
                shown - hidden);
    frame.close();
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", ProfileFolder().path().toLocal8Bit());
    QApplication application(argc, argv);
    QSettings("QEL", "QelOlvane").clear();
    RefreshBench();
    CpuBench();
    return 0;
}
