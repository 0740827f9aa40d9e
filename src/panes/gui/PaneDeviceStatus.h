#pragma once
// CPaneDeviceStatus: what the three status panes share: the state line, the LEDs, the Errors
// list and the cycle test's progress. Each board kind adds its own value groups and says where
// its record keeps the shared fields.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "panes/gui/PaneDialogEx.h"
#include "protocol/Records.h"

class CGroupBoxColor;
class CLed;
class QFormLayout;
class QLabel;
class QListWidget;
class QProgressBar;
class QTimer;
class QVBoxLayout;

// A running cycle test: its duration and the whole seconds it has left.
struct CycleTestTiming {
    int64_t durationMs;
    int64_t remainingSeconds;
};

class CPaneDeviceStatus : public CPaneDialogEx {
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;
    // nullopt while no cycle test runs.
    using CycleTestSource = std::function<std::optional<CycleTestTiming>()>;

    void SetCycleTestSource(CycleTestSource source) { m_cycleTest = std::move(source); }

    void InitPane() override;
    void UpdateValues(CDevice& device) final;
    void ClearValues() override;

    CLed* Led(int index) const { return m_leds[static_cast<std::size_t>(index)]; }

protected:
    // What a status record gives the shared part of the pane.
    struct Snapshot {
        STATUS_HEADER header;
        uint8_t leds;
        uint16_t errorFlags;
    };

    CPaneDeviceStatus(uint32_t deviceType, bool showsCycleTest, QWidget* parent);
    // The board kind's value groups, side by side so the pane stays short enough to show whole
    // next to the others.
    void AddGroups(std::initializer_list<QWidget*> groups);
    // A value field of the board kind; ClearValues empties it with the rest.
    QLineEdit* AddValue(QFormLayout* form, const QString& label, const QString& name);
    // Reads the board kind's status record once, writes each value field from the text of the
    // same name, and returns what the record gives the shared part.
    virtual Snapshot ShowValues(const CDevice& device) = 0;

private:
    void OnTimer();
    void ShowCycleTest();

    uint32_t m_deviceType;
    bool m_showsCycleTest;
    QLineEdit* m_state;
    std::array<CLed*, 3> m_leds{};
    QListWidget* m_errors;
    QVBoxLayout* m_groups;
    QLabel* m_progressText;
    QProgressBar* m_progressBar;
    QTimer* m_timer;
    std::vector<QLineEdit*> m_values;
    CycleTestSource m_cycleTest;
    // -1: nothing listed yet, so the next error word rebuilds the list whatever it is.
    int32_t m_lastErrors = -1;
};
