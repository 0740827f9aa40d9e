#pragma once
// CDlgChannelSettings, "Channel Configuration": the gas range, alarms, dead band, filters,
// strobe, Modbus address and state of a main board's 32 or a sensor card's 4 channels. Several
// channels can be selected; "Apply" writes to each exactly the fields that were set and keeps
// every other field of each channel as it is. "Create Demo" writes a demonstration set-up,
// "List..." the gas ranges' defaults as CSV, "Custom..." edits the custom gas names.
//
// A thin view over config/ChannelSettingsForm.h: the merge, checks and records are core
// functions; the channel write is CChannelRecordWrite, polled from a timer so the window stays
// live while the board confirms.
#include <QDialog>
#include <QString>
#include <array>
#include <vector>

#include "config/ChannelSettingsForm.h"
#include "config/ChannelFilePlace.h"
#include "widgets/DlgPrompts.h"

class CChannelWriteRunner;
class CDevice;
class CGasTables;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

class CDlgChannelSettings final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;

    CDlgChannelSettings(CDevice& device, CGasTables& tables, QString dataFolder, QWidget* parent = nullptr);

    void SetPrompts(DlgPrompts prompts) { m_prompts = std::move(prompts); }
    // The controls set since the last selection change or Apply.
    const ChannelSettingsFields& SetFields() const { return m_set; }
    // True while a write waits for the board.
    bool Writing() const;
    // The control of a field (tests reach it by its object name too).
    QWidget* Control(std::size_t field) const { return m_controls[field]; }

public slots:
    void reject() override;

private:
    void BuildControls();
    void FillGasRanges();
    void LoadChannels();
    bool RefreshChannel(int channel);
    std::vector<int> Selected() const;
    std::vector<ChannelSettingsEntry> SelectedEntries() const;

    ChannelSettingsForm ReadForm() const;
    void ShowForm(const ChannelSettingsForm& form);
    void ShowValue(std::size_t field, const FormValue& value);
    // Shows the merged selection; `refresh` keeps every control that has been set.
    void ShowSelection(bool refresh);
    void ShowProblem(std::size_t field, const QString& message);
    void Message(const QString& text);
    void SetButtonsEnabled(bool enabled);

    void OnSelectionChanged();
    void OnTimer();
    void OnTouched(std::size_t field);
    void OnGasRangeChosen(int item);
    void OnApply();
    void OnDefaults();
    void OnBrowse();
    void OnSave();
    void OnCustom();
    void OnList();
    void OnCreateDemo();
    void OnWriteDone(const QString& unconfirmed);

    CDevice& m_device;
    CGasTables& m_tables;
    QString m_dataFolder;
    DlgPrompts m_prompts;
    CChannelFilePlace m_place;
    uint32_t m_deviceType;
    MAIN_DIAGNOSTICS m_diagnostics;
    std::vector<ChannelSettingsEntry> m_channels; // the local copies and their gas ranges
    int m_shownGasRange = kNoGasRange;
    ChannelSettingsFields m_set;
    bool m_filling = false; // the dialog itself fills the controls: not the technician's change

    QListWidget* m_list;
    QLabel* m_listLabel;
    std::array<QWidget*, ChannelSettingsField::Count> m_controls{};
    QComboBox* m_gasRange;
    std::vector<QPushButton*> m_buttons;
    QTimer* m_timer;
    CChannelWriteRunner* m_runner;
};
