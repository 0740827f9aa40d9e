/*
 * Tests the main board's outputs in test mode: four value rows (a slider and an edit each), the
 * backlight, speaker and charger switches, a timed sound, and the alarm outputs. Every change goes
 * through Send, which stores the wanted state in m_members and m_asked before writing one
 * CMD_MAIN_TEST request, so the controls show the request at once. Each watch tick either handles
 * an Enter pressed in an edit or reads the diagnostics, passes them through m_asked.Shown and
 * redraws on a difference. ReadControls checks every entry before any command, and one bad entry
 * blocks the command.
 */
#include "hwtest/gui/DlgTestHardwareMain.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "base/DataExchange.h"
#include "hwtest/TestModeSession.h"
#include "hwtest/gui/TestModeWatch.h"
#include "protocol/Device.h"

namespace {

// What "Play" sounds for until the user types another duration.
constexpr int kDefaultDurationMs = 1000;

// One row of the value grid: its label, unit text, the object name of its edit (the slider's adds
// "Slider"), and the range that both the slider and a typed value must keep.
struct ValueRow {
    const char* label;
    const char* unit;
    const char* name;
    ValueRange range;
};
constexpr ValueRow kValueRows[CDlgTestHardwareMain::VALUE_COUNT] = {
    {"Backlight Level:", "%", "backlightLevel", kBacklightLevelRange},
    {"Speaker Volume:", "%", "speakerVolume", kSpeakerVolumeRange},
    {"Speaker Frequency:", "Hz", "speakerFrequency", kSpeakerFrequencyRange},
    {"Charger Frequency:", "Hz", "chargerFrequency", kChargerFrequencyRange},
};

// Button ids are the alarm states themselves, so idClicked passes a state and button(state) finds
// the radio to check; the box goes back through `box` for the caller's layout, and `parent` owns
// the group, since a QButtonGroup is not a widget.
QButtonGroup* AlarmRadios(const char* title, const char* name, QWidget* parent, QGroupBox*& box)
{
    box = new QGroupBox(QString::fromUtf8(title));
    auto* layout = new QHBoxLayout(box);
    auto* group = new QButtonGroup(parent);
    for (int state : {ALARM_OUTPUT_OFF, ALARM_OUTPUT_ON, ALARM_OUTPUT_PULSING}) {
        auto* radio = new QRadioButton(QString::fromUtf8(AlarmOutputText(state)));
        radio->setObjectName(QString("%1%2").arg(name).arg(AlarmOutputText(state)));
        group->addButton(radio, state);
        layout->addWidget(radio);
    }
    return group;
}

} // namespace

CDlgTestHardwareMain::CDlgTestHardwareMain(CTestModeSession& session, CommandPrompt prompt, QWidget* parent)
    : QDialog(parent), m_device(session.Device()), m_watch(new CTestModeWatch(*this, session, prompt)),
      m_prompt(PromptOrMessageBox(std::move(prompt), this))
{
    setWindowTitle("Test Main PCB Hardware");
    auto* values = new QGridLayout;
    for (int v = 0; v < VALUE_COUNT; ++v) {
        const ValueRow& row = kValueRows[v];
        ValueControls& c = m_values[v];
        c.range = row.range;
        c.slider = new QSlider(Qt::Horizontal);
        c.slider->setRange(row.range.min, row.range.max);
        c.slider->setObjectName(QString(row.name) + "Slider");
        c.slider->setMinimumWidth(200);
        // A drag sends where it ends, not every position on the way: requests are queued, never dropped.
        c.slider->setTracking(false);
        c.edit = new QLineEdit;
        c.edit->setObjectName(row.name);
        c.edit->setMaximumWidth(70);
        auto* label = new QLabel(row.label);
        label->setBuddy(c.edit);
        values->addWidget(label, v, 0);
        values->addWidget(c.slider, v, 1);
        values->addWidget(c.edit, v, 2);
        values->addWidget(new QLabel(row.unit), v, 3);
        // valueChanged also fires on keyboard steps and on setValue, so every setValue made by the
        // code below is wrapped in a QSignalBlocker.
        connect(c.slider, &QSlider::valueChanged, this, [this, v](int p) { OnSliderMoved(Value(v), p); });
        connect(c.slider, &QSlider::sliderMoved, c.edit, [edit = c.edit](int p) { edit->setText(QString::number(p)); });
    }

    m_backlight = new QCheckBox("Backlight");
    m_speaker = new QCheckBox("Speaker");
    m_charger = new QCheckBox("Charger");
    m_backlight->setObjectName("backlight");
    m_speaker->setObjectName("speaker");
    m_charger->setObjectName("charger");
    auto* switches = new QHBoxLayout;
    for (QCheckBox* b : {m_backlight, m_speaker, m_charger})
        switches->addWidget(b);
    switches->addStretch();

    auto* playBox = new QGroupBox("Play Sound");
    auto* play = new QHBoxLayout(playBox);
    m_duration = new QLineEdit(QString::number(kDefaultDurationMs));
    m_duration->setObjectName("duration");
    m_duration->setMaximumWidth(70);
    m_play = new QPushButton("Play");
    m_play->setObjectName("play");
    auto* durationLabel = new QLabel("Duration:");
    durationLabel->setBuddy(m_duration);
    play->addWidget(durationLabel);
    play->addWidget(m_duration);
    play->addWidget(new QLabel("ms"));
    play->addStretch();
    play->addWidget(m_play);

    auto* alarmsBox = new QGroupBox("Alarms");
    auto* alarms = new QVBoxLayout(alarmsBox);
    m_strobe = new QCheckBox("Strobe");
    m_strobe->setObjectName("strobe");
    QGroupBox* buzzerBox = nullptr;
    QGroupBox* ovpBox = nullptr;
    m_buzzer = AlarmRadios("Buzzer", "buzzer", this, buzzerBox);
    m_ovpReset = AlarmRadios("OVP Reset", "ovpReset", this, ovpBox);
    auto* note = new QLabel(kOvpResetNoteText);
    note->setWordWrap(true);
    alarms->addWidget(m_strobe);
    alarms->addWidget(buzzerBox);
    alarms->addWidget(ovpBox);
    alarms->addWidget(note);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    m_close = buttons->button(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(values);
    layout->addLayout(switches);
    layout->addWidget(playBox);
    layout->addWidget(alarmsBox);
    layout->addWidget(buttons);

    // Enter on a button presses that button; anywhere else it is the pending edit (keyPressEvent).
    m_close->setDefault(false);
    m_close->setAutoDefault(true);
    m_play->setAutoDefault(true);

    connect(m_backlight, &QCheckBox::clicked, this, [this](bool on) {
        OnSwitch(BacklightSwitchRequest(on), [on](auto& s) { s.backlight = on; });
    });
    connect(m_speaker, &QCheckBox::clicked, this, [this](bool on) {
        OnSwitch(SpeakerSwitchRequest(on), [on](auto& s) { s.speaker = on; });
    });
    connect(m_charger, &QCheckBox::clicked, this, [this](bool on) {
        OnSwitch(ChargerSwitchRequest(on), [on](auto& s) {
            s.charger = on;
            s.chargerFrequency = on ? kChargerOnFrequency : 0;
        });
        // The one switch that also moves a slider.
        const QSignalBlocker quiet(m_values[CHARGER_FREQUENCY].slider);
        // The blocker keeps the slider from sending a ChargerRequest on top of the switch's own
        // request; the slider ends at kChargerOnFrequency or 0.
        m_values[CHARGER_FREQUENCY].slider->setValue(m_members.chargerFrequency);
    });
    connect(m_strobe, &QCheckBox::clicked, this, [this](bool on) {
        OnSwitch(StrobeRequest(on), [on](auto& s) { s.strobe = on; });
    });
    connect(m_buzzer, &QButtonGroup::idClicked, this, [this](int state) {
        OnSwitch(BuzzerRequest(state), [state](auto& s) { s.buzzer = state; });
    });
    connect(m_ovpReset, &QButtonGroup::idClicked, this, [this](int state) {
        OnSwitch(OvpResetRequest(state), [state](auto& s) { s.ovpReset = state; });
    });
    connect(m_play, &QPushButton::clicked, this, [this] {
        // Play checks every entry, not only the duration, and sounds at the typed speaker
        // frequency; it passes m_members unchanged, so nothing shown changes.
        const std::optional<Entered> entered = ReadControls();
        if (!entered)
            return;
        Send(PlaySoundRequest(static_cast<uint16_t>(entered->values[SPEAKER_FREQUENCY]),
                              static_cast<uint32_t>(entered->duration)),
             m_members);
    });
    connect(m_watch, &CTestModeWatch::Tick, this, &CDlgTestHardwareMain::OnTick);

    // The starting state comes from the diagnostics already in the image; the sliders are set with
    // their signals blocked so opening the dialog sends nothing.
    m_members = MainHardwareStateOf(m_device.Read(&DeviceImage::mainDiagnostics));
    for (int v = 0; v < VALUE_COUNT; ++v) {
        const QSignalBlocker quiet(m_values[v].slider);
        m_values[v].slider->setValue(Member(Value(v)));
    }
    ShowMembers();
    m_device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
    m_watch->Start();
}

int CDlgTestHardwareMain::Member(Value v) const
{
    switch (v) {
    case BACKLIGHT_LEVEL: return m_members.backlightLevel;
    case SPEAKER_VOLUME: return m_members.speakerVolume;
    case SPEAKER_FREQUENCY: return m_members.speakerFrequency;
    default: return m_members.chargerFrequency;
    }
}

void CDlgTestHardwareMain::keyPressEvent(QKeyEvent* event)
{
    // Modifiers other than the keypad flag are not allowed, so Enter on the number pad counts but
    // Shift+Enter goes on to QDialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Buttons take their own Enter; what reaches the dialog is an entry to act on.
        m_pendingEdit = focusWidget();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDlgTestHardwareMain::OnTick()
{
    if (m_pendingEdit) {
        HandlePendingEdit();
    } else {
        // The diagnostics pass through m_asked.Shown, which Send gives each state it writes,
        // before they are compared with m_members.
        const MainHardwareState reported = m_asked.Shown(MainHardwareStateOf(m_device.Read(&DeviceImage::mainDiagnostics)));
        if (reported != m_members) {
            m_members = reported;
            ShowMembers();
        }
    }
    m_device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
}

void CDlgTestHardwareMain::HandlePendingEdit()
{
    QWidget* const edit = m_pendingEdit;
    m_pendingEdit = nullptr;
    // A refusal's message box runs an event loop; no tick may run inside it.
    m_watch->Stop();
    const std::optional<Entered> entered = ReadControls();
    m_watch->Start();
    if (!entered)
        return;
    // Only the edit that had the focus is sent, and only when it differs from m_members: typing 50
    // in the backlight edit while 40 is held moves the slider to 50 with its signals blocked and
    // sends one BacklightLevelRequest(50). Enter anywhere else only checks the entries.
    for (int v = 0; v < VALUE_COUNT; ++v)
        if (edit == m_values[v].edit && entered->values[v] != Member(Value(v))) {
            const QSignalBlocker quiet(m_values[v].slider);
            m_values[v].slider->setValue(entered->values[v]);
            SendValue(Value(v), entered->values[v]);
        }
}

std::optional<CDlgTestHardwareMain::Entered> CDlgTestHardwareMain::ReadControls()
{
    Entered entered{};
    auto read = [this](QLineEdit* edit, ValueRange range, int& out) {
        // On failure, DdxInteger's error message is shown through m_prompt, and the failing edit
        // gets the focus with its text selected.
        const CResult<int> value = DdxInteger(edit->text().toStdString(), range.min, range.max);
        if (!value) {
            m_prompt(QMessageBox::Warning, QString::fromStdString(value.Error().Message()), QMessageBox::Ok);
            edit->setFocus();
            edit->selectAll();
            return false;
        }
        out = *value;
        return true;
    };
    // The four rows are checked first, then the duration; the first failure stops the check, so
    // only one message is shown.
    for (int v = 0; v < VALUE_COUNT; ++v)
        if (!read(m_values[v].edit, m_values[v].range, entered.values[v]))
            return std::nullopt;
    if (!read(m_duration, kSoundDurationRange, entered.duration))
        return std::nullopt;
    return entered;
}

void CDlgTestHardwareMain::OnSliderMoved(Value v, int position)
{
    // A release at the value already held sends nothing, but ShowMembers still puts the held value
    // back into the edit.
    if (position != Member(v))
        SendValue(v, position);
    ShowMembers();
}

void CDlgTestHardwareMain::SendValue(Value v, int value)
{
    // Each request is built from m_members plus one new value; the speaker request carries both
    // volume and frequency, so changing one resends the other as it is held.
    MainHardwareState wanted = m_members;
    switch (v) {
    case BACKLIGHT_LEVEL:
        wanted.backlightLevel = value;
        Send(BacklightLevelRequest(static_cast<uint8_t>(value)), wanted);
        break;
    case SPEAKER_VOLUME:
        wanted.speakerVolume = value;
        Send(SpeakerRequest(static_cast<uint8_t>(value), static_cast<uint16_t>(m_members.speakerFrequency)), wanted);
        break;
    case SPEAKER_FREQUENCY:
        wanted.speakerFrequency = value;
        Send(SpeakerRequest(static_cast<uint8_t>(m_members.speakerVolume), static_cast<uint16_t>(value)), wanted);
        break;
    default:
        // A charger frequency of 0 also clears the charger switch; any other value sets it.
        wanted.chargerFrequency = value;
        wanted.charger = value != 0;
        Send(ChargerRequest(static_cast<uint16_t>(value)), wanted);
        break;
    }
}

void CDlgTestHardwareMain::OnSwitch(const MAIN_TEST_COMMAND& request, const std::function<void(MainHardwareState&)>& change)
{
    if (!ReadControls()) {
        ShowMembers(); // the clicked control goes back to what the board has
        return;
    }
    MainHardwareState wanted = m_members;
    change(wanted);
    Send(request, wanted);
}

void CDlgTestHardwareMain::Send(const MAIN_TEST_COMMAND& request, const MainHardwareState& wanted)
{
    // The wanted state goes into m_members and m_asked before the write, and the controls are
    // redrawn from it without waiting for the board's report.
    m_members = wanted;
    m_asked.Written(wanted);
    m_device.Write(CMD_MAIN_TEST, request);
    ShowMembers();
}

void CDlgTestHardwareMain::ShowMembers()
{
    // An edit whose slider is held down is left alone, so the text that sliderMoved writes during
    // a drag is not overwritten; this method does not set the sliders.
    for (int v = 0; v < VALUE_COUNT; ++v)
        if (!m_values[v].slider->isSliderDown())
            m_values[v].edit->setText(QString::number(Member(Value(v))));
    m_backlight->setChecked(m_members.backlight);
    m_speaker->setChecked(m_members.speaker);
    m_charger->setChecked(m_members.charger);
    m_strobe->setChecked(m_members.strobe);
    // setChecked emits neither clicked nor idClicked, so redrawing sends no commands; a radio is
    // found by its alarm state.
    m_buzzer->button(m_members.buzzer)->setChecked(true);
    m_ovpReset->button(m_members.ovpReset)->setChecked(true);
}
