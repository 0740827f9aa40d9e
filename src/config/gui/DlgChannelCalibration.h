#pragma once
// CDlgChannelCalibration, "Channel Calibration": the stored calibration data of a main board's
// or a sensor card's channels. Channels that are not offline or online are listed in grey and
// cannot be selected. "Apply" writes to each selected channel exactly the fields that were set;
// "Defaults" asks the board for the factory calibration of the first selected channel's gas
// range and shows it once the board has sent it. Dates are shown and read in the board's zone.
//
// A thin view over config/ChannelCalibrationForm.h, CChannelRecordWrite and
// CCalibrationDefaultsFetch.
#include <QDialog>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "config/ChannelCalibrationForm.h"
#include "config/ChannelFilePlace.h"
#include "widgets/DlgPrompts.h"

class CCalibrationDefaultsFetch;
class CChannelWriteRunner;
class CDevice;
class CGasTables;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

class CDlgChannelCalibration final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;

    CDlgChannelCalibration(CDevice& device, CGasTables& tables, QString dataFolder, QWidget* parent = nullptr);
    ~CDlgChannelCalibration() override;

    void SetPrompts(DlgPrompts prompts) { m_prompts = std::move(prompts); }
    const ChannelCalibrationFields& SetFields() const { return m_set; }
    bool Writing() const;
    // True while "Defaults" waits for the board.
    bool FetchingDefaults() const;
    QWidget* Control(std::size_t field) const { return m_controls[field]; }

public slots:
    void reject() override;

private:
    struct Channel {
        CHANNEL_SETTINGS settings{};
        CHANNEL_CALIBRATION calibration{};
        int gasRange = -1;
    };

    void BuildControls();
    void LoadChannels();
    bool RefreshChannel(int channel);
    void MarkSelectable();
    std::vector<int> Selected() const;
    GAS_RANGE ShownGas() const;

    ChannelCalibrationForm ReadForm() const;
    void ShowForm(const ChannelCalibrationForm& form);
    void ShowValue(std::size_t field, const FormValue& value);
    void ShowSelection(bool refresh);
    void ShowRecord(const CHANNEL_CALIBRATION& record);
    void ShowProblem(std::size_t field, const QString& message);
    void Message(const QString& text);
    void SetButtonsEnabled(bool enabled);

    void OnSelectionChanged();
    void OnTimer();
    void OnTouched(std::size_t field);
    void OnApply();
    void OnDefaults();
    void OnDefaultsTick();
    void OnBrowse();
    void OnSave();
    void OnWriteDone(const QString& unconfirmed);

    CDevice& m_device;
    CGasTables& m_tables;
    DlgPrompts m_prompts;
    CChannelFilePlace m_place;
    uint32_t m_deviceType;
    std::vector<Channel> m_channels;
    int m_anchor = -1;
    GAS_RANGE m_shownGas;
    ChannelCalibrationFields m_set;
    bool m_filling = false;

    QListWidget* m_list;
    QLabel* m_listLabel;
    QLabel* m_zone;
    std::array<QWidget*, ChannelCalibrationField::Count> m_controls{};
    std::vector<QPushButton*> m_buttons;
    QTimer* m_timer;
    QTimer* m_defaultsTimer;
    CChannelWriteRunner* m_runner;
    std::unique_ptr<CCalibrationDefaultsFetch> m_fetch;
    bool m_fetchCursor = false;
};
