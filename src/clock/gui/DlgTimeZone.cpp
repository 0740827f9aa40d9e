/*
 * Lets the user view, convert with and write the board's time zone, and save a zone table built
 * from the system's zones. The constructor builds the zone combo, the custom-rule group, two
 * converters and the buttons, then shows the device's current zone and runs both converters.
 * Picking a zone calls Select on the device's time-zone object, which both converters read, so
 * every conversion follows the pick at once. The set buttons send a clock-set record and chain two
 * waits on m_wait: first for the set answer, then for a clock read. Only after the read answer
 * does the dialog show the board's zone again.
 */
#include "clock/gui/DlgTimeZone.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <algorithm>
#include <array>
#include <tuple>

#include "base/DataExchange.h"
#include "clock/ClockTexts.h"
#include "clock/gui/DlgPickers.h"
#include "clock/SystemTimeZoneSource.h"
#include "clock/TimeZoneTableGenerator.h"
#include "protocol/ClockCommands.h"
#include "protocol/Device.h"
#include "widgets/DlgAnswerWait.h"

namespace {

constexpr int kBiasLimit = 1440;

// The pixel width of a sample string in the widget's own font plus a 16-pixel margin, so "-1440"
// sizes a bias field to fit that text.
int WidthFor(const QWidget* edit, const char* widest)
{
    return edit->fontMetrics().horizontalAdvance(QString::fromLatin1(widest)) + 16;
}

// Fixed width, so a field never grows past its widest expected entry.
QLineEdit* NewField(QWidget* parent, const char* widest)
{
    auto* edit = new QLineEdit(parent);
    edit->setFixedWidth(WidthFor(edit, widest));
    return edit;
}

// Read-only with no focus, so Tab skips results. A minimum rather than fixed width lets the grid
// widen them.
QLineEdit* NewResult(QWidget* parent, const char* widest)
{
    auto* edit = new QLineEdit(parent);
    edit->setMinimumWidth(WidthFor(edit, widest));
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

// Items are added in index order, so an item's index equals the value passed to `text`. Select and
// Selected rely on this match, and `count` must not exceed the size of the table behind `text`.
QComboBox* NewCombo(QWidget* parent, int count, const char* (*text)(int))
{
    auto* combo = new QComboBox(parent);
    for (int i = 0; i < count; ++i)
        combo->addItem(QString::fromLatin1(text(i)));
    return combo;
}

// An out-of-range value clears the selection (index -1) rather than clamping. For example, 13 on a
// 13-item month combo shows nothing, and Selected would later write 0.
void Select(QComboBox* combo, int value) { combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1); }

// A combo with nothing selected (a rule from the board the lists cannot show) writes 0.
uint8_t Selected(const QComboBox* combo) { return static_cast<uint8_t>(std::max(0, combo->currentIndex())); }

} // namespace

CDlgTimeZone::CDlgTimeZone(CDevice& device, QString dataFolder, QWidget* parent)
    : QDialog(parent), m_device(device), m_dataFolder(std::move(dataFolder)), m_wait(new CDlgAnswerWait(device, this))
{
    setWindowTitle(tr("Set Firmware Time Zone"));

    // ---- the zone ----
    m_zone = NewCombo(this, TIMEZONE_TOTAL, [](int i) { return CDateTime::m_timeZoneStrings[i]; });
    m_zone->setObjectName("timeZone");
    m_zone->setMaxVisibleItems(20);
    auto* setZone = new QPushButton(tr("Set Time Zone"), this);
    auto* zoneRow = new QHBoxLayout;
    zoneRow->addWidget(new QLabel(tr("Time Zone:"), this));
    zoneRow->addWidget(m_zone, 1);
    zoneRow->addWidget(setZone);

    // ---- the custom zone ----
    auto* custom = new QGroupBox(tr("Custom Time Zone"), this);
    auto* grid = new QGridLayout(custom);
    // Parallel arrays indexed like m_bias: zone, standard, daylight.
    const char* biasNames[3] = {"Time Zone Bias", "Standard Time Bias", "Daylight Savings Bias"};
    const char* biasObjects[3] = {"bias", "standardBias", "daylightBias"};
    auto* biasRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_bias[i] = NewField(custom, "-1440");
        m_bias[i]->setObjectName(biasObjects[i]);
        // Spacing goes only between the bias pairs, not before the first.
        if (i > 0)
            biasRow->addSpacing(12);
        biasRow->addWidget(new QLabel(tr(biasNames[i]), custom));
        biasRow->addWidget(m_bias[i]);
    }
    biasRow->addStretch(1);
    // Spans all eight columns: column 0 holds row labels, columns 1 to 6 the rule fields, and
    // column 7 the stretch.
    grid->addLayout(biasRow, 0, 0, 1, 8);
    const char* headers[6] = {"Month", "Week", "Day", "Hour", "Minute", "Second"};
    for (int i = 0; i < 6; ++i)
        grid->addWidget(new QLabel(tr(headers[i]), custom), 1, 1 + i);
    const auto month = [](int i) { return kDaylightMonthTexts[i]; };
    const auto week = [](int i) { return kDaylightWeekTexts[i]; };
    const auto day = [](int i) { return WeekdayName(i); };
    // Pairs each RuleControls with its label so one loop builds both rows. The prefix gives object
    // names such as "startMonth" and "endHour".
    const std::array<std::pair<RuleControls*, const char*>, 2> rules = {{{&m_start, "Daylight Start"}, {&m_end, "Daylight End"}}};
    for (int r = 0; r < 2; ++r) {
        RuleControls& rule = *rules[r].first;
        const QString prefix = r == 0 ? QStringLiteral("start") : QStringLiteral("end");
        // These counts must match the sizes of the text tables the lambdas index.
        rule.month = NewCombo(custom, 13, month);
        rule.week = NewCombo(custom, 6, week);
        rule.day = NewCombo(custom, 7, day);
        rule.month->setObjectName(prefix + "Month");
        rule.week->setObjectName(prefix + "Week");
        rule.day->setObjectName(prefix + "Day");
        grid->addWidget(new QLabel(tr(rules[r].second), custom), 2 + r, 0);
        grid->addWidget(rule.month, 2 + r, 1);
        grid->addWidget(rule.week, 2 + r, 2);
        grid->addWidget(rule.day, 2 + r, 3);
        const char* hmsObjects[3] = {"Hour", "Minute", "Second"};
        for (int i = 0; i < 3; ++i) {
            // "000" sizes the hour, minute and second fields for up to three digits.
            rule.hms[i] = NewField(custom, "000");
            rule.hms[i]->setObjectName(prefix + hmsObjects[i]);
            grid->addWidget(rule.hms[i], 2 + r, 4 + i);
        }
    }
    auto* setCustom = new QPushButton(tr("Set Custom Time Zone"), custom);
    grid->addWidget(setCustom, 4, 0, 1, 8, Qt::AlignRight);
    grid->setColumnStretch(7, 1);

    // ---- the converters ----
    const std::array<std::tuple<Converter*, const char*, const char*, const char*, const char*>, 2> converters = {{
        {&m_fromUtc, "Convert UTC to Time Zone", "UTC:", "Time Zone:", "fromUtc"},
        {&m_toUtc, "Convert Time Zone to UTC", "Time Zone:", "UTC:", "toUtc"},
    }};
    auto* convertRow = new QHBoxLayout;
    // Both boxes reuse the child names "date", "time" and the result names, so only the box's own
    // object name tells the two converters apart.
    for (const auto& [c, title, pickerLabel, resultLabel, name] : converters) {
        auto* box = new QGroupBox(tr(title), this);
        box->setObjectName(name);
        auto* g = new QGridLayout(box);
        c->date = NewDatePicker(box);
        c->time = NewTimePicker(box);
        // The sample strings below set minimum widths for the longest expected day, date and
        // 12-hour time.
        c->day = NewResult(box, "Wednesday");
        c->result[0] = NewResult(box, "Sep 30, 2099");
        c->result[1] = NewResult(box, "12:59:59 PM");
        c->result[2] = NewResult(box, "Wednesday");
        c->date->setObjectName("date");
        c->time->setObjectName("time");
        c->day->setObjectName("day");
        c->result[0]->setObjectName("resultDate");
        c->result[1]->setObjectName("resultTime");
        c->result[2]->setObjectName("resultDay");
        g->addWidget(new QLabel(tr(pickerLabel), box), 0, 0);
        g->addWidget(c->date, 0, 1);
        g->addWidget(c->time, 0, 2);
        g->addWidget(c->day, 0, 3);
        g->addWidget(new QLabel(tr(resultLabel), box), 1, 0);
        for (int i = 0; i < 3; ++i)
            g->addWidget(c->result[i], 1, 1 + i);
        convertRow->addWidget(box);
    }

    // ---- the buttons ----
    auto* create = new QPushButton(tr("Create Time Zones"), this);
    auto* exit = new QPushButton(tr("Exit"), this);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(create);
    buttonRow->addStretch(1);
    buttonRow->addWidget(exit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(zoneRow);
    layout->addWidget(custom);
    layout->addLayout(convertRow);
    layout->addLayout(buttonRow);
    // The window follows the layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // `activated` fires only on a user choice, not on setCurrentIndex. Select in ShowCurrentZone
    // therefore never runs OnZonePicked.
    connect(m_zone, &QComboBox::activated, this, &CDlgTimeZone::OnZonePicked);
    connect(setZone, &QPushButton::clicked, this, &CDlgTimeZone::OnSetTimeZone);
    connect(setCustom, &QPushButton::clicked, this, &CDlgTimeZone::OnSetCustomTimeZone);
    connect(create, &QPushButton::clicked, this, &CDlgTimeZone::OnCreateTimeZones);
    connect(exit, &QPushButton::clicked, this, &CDlgTimeZone::reject);
    // Any change to either picker of a converter reruns that converter.
    connect(m_fromUtc.date, &QDateEdit::dateChanged, this, [this] { RunUtcToZone(); });
    connect(m_fromUtc.time, &QTimeEdit::timeChanged, this, [this] { RunUtcToZone(); });
    connect(m_toUtc.date, &QDateEdit::dateChanged, this, [this] { RunZoneToUtc(); });
    connect(m_toUtc.time, &QTimeEdit::timeChanged, this, [this] { RunZoneToUtc(); });

    // The PC's clock, as UTC on one side and as local time of the current zone on the other.
    const int64_t now = PcClockNow();
    DATE_TIME utc;
    DATE_TIME local;
    {
        // The blockers keep SetPickers from running a conversion per field. If a ToLocal fails,
        // those pickers keep their defaults. The conversions run once below.
        const QSignalBlocker b1(m_fromUtc.date), b2(m_fromUtc.time), b3(m_toUtc.date), b4(m_toUtc.time);
        if (CDateTime(now).ToLocal(utc))
            SetPickers(m_fromUtc.date, m_fromUtc.time, utc);
        if (CDateTime(now).ToLocal(local, m_device.TimeZone()))
            SetPickers(m_toUtc.date, m_toUtc.time, local);
    }
    // Runs before the converters so the combo and rule fields match the zone they convert with.
    ShowCurrentZone();
    RunUtcToZone();
    RunZoneToUtc();
}

CDlgTimeZone::~CDlgTimeZone() = default;

void CDlgTimeZone::reject()
{
    // Cancels any wait WriteZone started, then asks for a fresh clock read so any zone picked here
    // is replaced by the board's.
    m_wait->Cancel();
    m_device.RequestRead(CMD_READ_CLOCK);
    QDialog::reject();
}

void CDlgTimeZone::ShowCurrentZone()
{
    // An index outside the combo's range leaves nothing selected while the rule fields still show
    // the rule.
    const TIME_ZONE_RULE rule = m_device.TimeZone().Current();
    Select(m_zone, rule.m_index);
    ShowRule(rule.m_info);
}

void CDlgTimeZone::ShowRule(const TIMEZONE_INFO& info)
{
    m_bias[0]->setText(QString::number(info.m_bias));
    m_bias[1]->setText(QString::number(info.m_standardBias));
    m_bias[2]->setText(QString::number(info.m_daylightBias));
    // Pairs each control row with its rule so one loop fills start and end.
    const std::array<std::pair<RuleControls*, SYSTEM_TIME_RULE>, 2> rules = {{{&m_start, info.m_daylightStart},
                                                                              {&m_end, info.m_daylightEnd}}};
    for (const auto& [controls, rule] : rules) {
        Select(controls->month, rule.m_month);
        Select(controls->week, rule.m_week);
        Select(controls->day, rule.m_dayOfWeek);
        controls->hms[0]->setText(QString::number(rule.m_hour));
        controls->hms[1]->setText(QString::number(rule.m_minute));
        controls->hms[2]->setText(QString::number(rule.m_second));
    }
}

namespace {

// The result of a conversion; empty when the value lies outside the range the board can hold.
void ShowResult(QLineEdit* const* result, const DATE_TIME& t, bool ok)
{
    // On failure all three fields are cleared instead of keeping the last result.
    result[0]->setText(ok ? QString::fromStdString(FormatDateText(t)) : QString());
    result[1]->setText(ok ? QString::fromStdString(FormatTime12Text(t)) : QString());
    result[2]->setText(ok ? QString::fromLatin1(WeekdayName(t.m_dayOfWeek)) : QString());
}

} // namespace

bool CDlgTimeZone::RunUtcToZone(DATE_TIME* local)
{
    DATE_TIME t;
    // A null zone makes PickerTime read the pickers as UTC. ToLocal then converts to the device's
    // zone.
    const bool ok = PickerTime(m_fromUtc.date, m_fromUtc.time, nullptr).ToLocal(t, m_device.TimeZone());
    ShowResult(m_fromUtc.result, t, ok);
    // The picker's own weekday is shown even when the conversion fails.
    m_fromUtc.day->setText(QString::fromLatin1(WeekdayName(PickerDayOfWeek(m_fromUtc.date->date()))));
    // `local` is written only on success, so callers may leave it uninitialised.
    if (ok && local)
        *local = t;
    return ok;
}

void CDlgTimeZone::RunZoneToUtc()
{
    DATE_TIME t;
    // The reverse direction: the pickers are read as local time of the device's zone, and ToLocal
    // without a zone yields UTC.
    const bool ok = PickerTime(m_toUtc.date, m_toUtc.time, &m_device.TimeZone()).ToLocal(t);
    ShowResult(m_toUtc.result, t, ok);
    m_toUtc.day->setText(QString::fromLatin1(WeekdayName(PickerDayOfWeek(m_toUtc.date->date()))));
}

void CDlgTimeZone::OnZonePicked(int index)
{
    // -1 means no item; nothing changes.
    if (index < 0)
        return;
    // Changes only the zone this program converts with; the board is written only by the set
    // buttons.
    m_device.TimeZone().Select(index);
    ShowRule(m_device.TimeZone().Current().m_info);
    DATE_TIME local;
    // The zone-to-UTC pickers take the new local result, so both converters show the same moment.
    // Blocking avoids two extra runs before the single RunZoneToUtc below.
    if (RunUtcToZone(&local)) {
        const QSignalBlocker b1(m_toUtc.date), b2(m_toUtc.time);
        SetPickers(m_toUtc.date, m_toUtc.time, local);
    }
    RunZoneToUtc();
}

void CDlgTimeZone::OnSetTimeZone()
{
    const int index = m_zone->currentIndex();
    if (index < 0) {
        ShowMessage(tr("Please select a time zone."));
        return;
    }
    // A table zone is sent with a value-initialised custom rule.
    WriteZone(index, TIMEZONE_INFO{});
}

void CDlgTimeZone::OnSetCustomTimeZone()
{
    TIMEZONE_INFO info{};
    // Index -1 marks the record as a custom rule. Nothing is sent if a field was refused.
    if (ReadCustomRule(info))
        WriteZone(-1, info);
}

void CDlgTimeZone::WriteZone(int32_t index, const TIMEZONE_INFO& custom)
{
    // The display is refreshed from the board's reply to the later read, not from the values sent.
    // If either wait is cancelled, the display keeps its previous values.
    m_device.Write(CMD_SET_CLOCK, ClockSetTimeZoneRecord(index, custom));
    m_wait->Start(CMD_SET_CLOCK, [this] {
        m_device.RequestRead(CMD_READ_CLOCK);
        m_wait->Start(CMD_READ_CLOCK, [this] {
            ShowCurrentZone();
            RunUtcToZone();
            RunZoneToUtc();
        });
    });
}

bool CDlgTimeZone::ReadCustomRule(TIMEZONE_INFO& info)
{
    struct Field {
        QLineEdit* edit;
        int min;
        int max;
    };
    // The order fixes the indices of `values`: 0 to 2 biases, 3 to 5 start time, 6 to 8 end time.
    const Field fields[9] = {
        {m_bias[0], -kBiasLimit, kBiasLimit}, {m_bias[1], -kBiasLimit, kBiasLimit}, {m_bias[2], -kBiasLimit, kBiasLimit},
        {m_start.hms[0], 0, 23},              {m_start.hms[1], 0, 59},              {m_start.hms[2], 0, 59},
        {m_end.hms[0], 0, 23},                {m_end.hms[1], 0, 59},                {m_end.hms[2], 0, 59},
    };
    int values[9];
    // Stops at the first refused field, then focuses and selects it. `info` is left untouched
    // unless all nine pass.
    for (int i = 0; i < 9; ++i) {
        const CResult<int> value = DdxInteger(fields[i].edit->text().toStdString(), fields[i].min, fields[i].max);
        if (!value) {
            ShowMessage(QString::fromStdString(value.Error().Message()));
            fields[i].edit->setFocus();
            fields[i].edit->selectAll();
            return false;
        }
        values[i] = *value;
    }
    // The range checks above keep each value within its cast: ±1440 fits int16_t and 0 to 59 fits
    // uint8_t.
    info.m_bias = static_cast<int16_t>(values[0]);
    info.m_standardBias = static_cast<int16_t>(values[1]);
    info.m_daylightBias = static_cast<int16_t>(values[2]);
    // Brace order is month, week, day, hour, minute, second, so it must follow SYSTEM_TIME_RULE's
    // member order.
    info.m_daylightStart = {Selected(m_start.month), Selected(m_start.week), Selected(m_start.day),
                            static_cast<uint8_t>(values[3]), static_cast<uint8_t>(values[4]), static_cast<uint8_t>(values[5])};
    info.m_daylightEnd = {Selected(m_end.month), Selected(m_end.week), Selected(m_end.day),
                          static_cast<uint8_t>(values[6]), static_cast<uint8_t>(values[7]), static_cast<uint8_t>(values[8])};
    return true;
}

void CDlgTimeZone::OnCreateTimeZones()
{
    // Plain concatenation: no separator is added between the folder and the file name.
    const QString defaultPath = m_dataFolder + QStringLiteral("TimeZoneList.txt");
    QString path;
    // An injected prompt replaces the file dialog. An empty string from either path cancels.
    if (m_prompts.saveFileName) {
        path = m_prompts.saveFileName(defaultPath);
    } else {
        QFileDialog dialog(this, tr("Create Time Zone List"), defaultPath,
                           tr("Time Zone List (*.txt);;All Files (*)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        if (dialog.exec() == QDialog::Accepted)
            path = dialog.selectedFiles().value(0);
    }
    if (path.isEmpty())
        return;

    // The wait cursor covers enumeration and writing, and is restored before any message box
    // appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TIME_ZONE_LIST list = CSystemTimeZoneSource().Enumerate();
    // An enumeration error skips building and writing, and keeps that error.
    std::optional<CError> error = list.m_error;
    if (!error) {
        CTimeZoneTableGenerator generator;
        generator.Build(list.m_zones);
        // encodeName converts the path to the platform's file-name encoding before it becomes a
        // std::string.
        error = WriteTimeZoneList(QFile::encodeName(path).toStdString(), generator.Text());
    }
    QApplication::restoreOverrideCursor();
    // A failed write shows the system's text alone ("Failed to open file."), as its box always
    // has; a list that cannot be made shows ICU's reason after its text.
    if (error)
        ShowMessage(QString::fromStdString(list.m_error ? error->Message() : error->Text()));
}

void CDlgTimeZone::ShowMessage(const QString& text)
{
    // An injected prompt takes the text. Otherwise a warning box titled like this dialog shows it.
    if (m_prompts.showMessage)
        m_prompts.showMessage(text);
    else
        QMessageBox::warning(this, windowTitle(), text);
}
