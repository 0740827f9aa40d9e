/*
 * Edits the calibration records of one or more channels at once. The settings, calibration and
 * resolved gas range of each channel are cached in m_channels, whose order matches the list rows.
 * Only channels passing ChannelCalibrationSelectable can be chosen; the rest are shown grey. The
 * selected channels are merged into one form, where a date without a value reads "(differs)" and a
 * check box with a negative choice is partly checked. m_set records which fields the user touched,
 * m_filling keeps programmatic updates from counting as touches, and a timer rereads the device so
 * that untouched fields follow it. Apply and Save build records from the form; Apply hands them to
 * CChannelWriteRunner, and Defaults polls a fetch on a second timer.
 */
#include "config/gui/DlgChannelCalibration.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "config/CalibrationDefaultsFetch.h"
#include "config/ChannelListItems.h"
#include "config/ConfigFile.h"
#include "config/GasTables.h"
#include "config/gui/ChannelWriteRunner.h"
#include "config/gui/ChannelPrompts.h"
#include "protocol/Device.h"

namespace F = ChannelCalibrationField;

namespace {

constexpr const char* kNoSensors = "No sensors selected";
const QColor kGrey(128, 128, 128);

// The pickers hold the board's wall time as UTC fields; the second before 1970 stands for
// channels whose dates differ.
QDateTime PickerTime(int64_t wallMs) { return QDateTime::fromMSecsSinceEpoch(wallMs, Qt::UTC); }
// This is one second before the epoch, -1000 ms. It is also each picker's minimum, and
// QDateTimeEdit shows its special value text at the minimum. So this time reads "(differs)", and
// no earlier date can be picked.
const QDateTime kNoCommonDate = PickerTime(-1000);

enum class Kind { Edit, Date, Check, Combo };
// BuildControls, ReadForm and ShowValue all create or cast each field's widget by this kind, so
// all three must agree with it.
Kind KindOf(std::size_t f)
{
    switch (f) {
    case F::InstallDate:
    case F::CalibrateDate: return Kind::Date;
    case F::FreshAir:
    case F::CalibratedGas:
    case F::MinMaxSet: return Kind::Check;
    case F::Reason:
    case F::Status: return Kind::Combo;
    default: return Kind::Edit;
    }
}

const char* FieldName(std::size_t f)
{
    // The array holds one name per field, in field order; the names become the controls' object
    // names.
    static const char* const kNames[] = {"status",        "minimum",   "maximum",   "zero",      "span",
                                         "autoCal",       "adcZero",   "adcSpan",   "adcOffset", "lelCurrent",
                                         "installDate",   "calibrateDate", "reason", "minMaxSet", "freshAir",
                                         "calibratedGas"};
    return kNames[f];
}

} // namespace

// The data folder is passed on in the file system's 8-bit encoding.
CDlgChannelCalibration::CDlgChannelCalibration(CDevice& device, CGasTables& tables, QString dataFolder, QWidget* parent)
    : QDialog(parent), m_device(device), m_tables(tables),
      m_place(QFile::encodeName(dataFolder).toStdString(), ConfigFileKind::ChannelCalibration),
      m_deviceType(device.DeviceType()), m_shownGas(kNoGasRangeEntry), m_timer(new QTimer(this)),
      m_defaultsTimer(new QTimer(this)), m_runner(new CChannelWriteRunner(device, this))
{
    setWindowTitle(tr("Channel Calibration"));
    // The controls are built first, then the channels are loaded. The first selectable channel is
    // then selected and becomes the anchor, and ShowSelection(false) starts with no field touched.
    BuildControls();
    LoadChannels();
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->flags() & Qt::ItemIsSelectable) {
            m_list->item(i)->setSelected(true);
            m_anchor = i;
            break;
        }
    ShowSelection(false);
    // This is connected only after the first selection, so that selection does not run
    // OnSelectionChanged.
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CDlgChannelCalibration::OnSelectionChanged);
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &CDlgChannelCalibration::OnTimer);
    m_timer->start();
    // This timer is started only by OnDefaults.
    m_defaultsTimer->setInterval(CCalibrationDefaultsFetch::kPoll);
    connect(m_defaultsTimer, &QTimer::timeout, this, &CDlgChannelCalibration::OnDefaultsTick);
}

CDlgChannelCalibration::~CDlgChannelCalibration()
{
    // setOverrideCursor stacks, so a fetch still pending at destruction restores its cursor here.
    if (m_fetchCursor)
        QApplication::restoreOverrideCursor();
}

bool CDlgChannelCalibration::Writing() const { return m_runner->Running(); }
bool CDlgChannelCalibration::FetchingDefaults() const { return m_defaultsTimer->isActive(); }

void CDlgChannelCalibration::reject()
{
    // While the runner writes, Escape and closing the window do nothing.
    if (!Writing())
        QDialog::reject();
}

// ---------------------------------------------------------------- controls

void CDlgChannelCalibration::BuildControls()
{
    m_list = new QListWidget(this);
    m_list->setObjectName("channels");
    // ExtendedSelection lets several channels be chosen together, and their values are merged into
    // one form.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listLabel = new QLabel(tr(ChannelListLabel(m_deviceType)), this);

    // Each field gets one widget, stored at its index in m_controls, and each user edit reports
    // that index to OnTouched.
    for (std::size_t f = 0; f < F::Count; ++f) {
        QWidget* w = nullptr;
        switch (KindOf(f)) {
        case Kind::Edit: {
            auto* edit = new QLineEdit(this);
            // textEdited fires only when the user types, not on setText.
            connect(edit, &QLineEdit::textEdited, this, [this, f] { OnTouched(f); });
            w = edit;
            break;
        }
        case Kind::Date: {
            auto* date = new QDateTimeEdit(this);
            date->setTimeSpec(Qt::UTC);
            date->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            date->setCalendarPopup(true);
            date->setMinimumDateTime(kNoCommonDate);
            date->setSpecialValueText(tr("(differs)"));
            // dateTimeChanged also fires for setDateTime; OnTouched ignores those calls while
            // m_filling is set.
            connect(date, &QDateTimeEdit::dateTimeChanged, this, [this, f] { OnTouched(f); });
            w = date;
            break;
        }
        case Kind::Check: {
            static const char* const kTexts[] = {"Min / Max Set", "Fresh Air Calibrated", "Calibrated Gas Calibrated"};
            // kTexts is indexed from F::MinMaxSet, so the three check fields must be MinMaxSet and
            // the two fields after it, in the order of the texts.
            auto* check = new QCheckBox(tr(kTexts[f - F::MinMaxSet]), this);
            connect(check, &QCheckBox::clicked, this, [this, f, check] {
                // A user click ends the mixed state, so a partly checked box cannot come back to
                // it by clicking.
                check->setTristate(false);
                OnTouched(f);
            });
            w = check;
            break;
        }
        case Kind::Combo: {
            auto* combo = new QComboBox(this);
            // Reason gets the reason choices and Status the status choices; a combo index is the
            // choice number.
            for (const char* item : f == F::Reason ? CalibrationReasonChoices() : CalibrationStatusChoices())
                combo->addItem(tr(item));
            connect(combo, &QComboBox::activated, this, [this, f] { OnTouched(f); });
            w = combo;
            break;
        }
        }
        w->setObjectName(QString::fromLatin1(FieldName(f)));
        m_controls[f] = w;
    }

    auto* readings = new QGroupBox(tr("Calibrated Reading"), this);
    auto* readingsForm = new QFormLayout(readings);
    readingsForm->addRow(tr("Calibrated Zero:"), m_controls[F::Zero]);
    readingsForm->addRow(tr("Calibrated Span:"), m_controls[F::Span]);
    readingsForm->addRow(tr("Calibrated Min:"), m_controls[F::Minimum]);
    readingsForm->addRow(tr("Calibrated Max:"), m_controls[F::Maximum]);
    readingsForm->addRow(tr("Auto Cal:"), m_controls[F::AutoCal]);

    auto* adc = new QGroupBox(tr("Calibrated ADC"), this);
    auto* adcForm = new QFormLayout(adc);
    adcForm->addRow(tr("Zero:"), m_controls[F::AdcZero]);
    adcForm->addRow(tr("Span:"), m_controls[F::AdcSpan]);
    adcForm->addRow(tr("Offset:"), m_controls[F::AdcOffset]);
    adcForm->addRow(tr("LEL Current:"), m_controls[F::LelCurrent]);

    auto* dates = new QGroupBox(tr("Dates"), this);
    auto* datesForm = new QFormLayout(dates);
    datesForm->addRow(tr("Install:"), m_controls[F::InstallDate]);
    datesForm->addRow(tr("Calibrate:"), m_controls[F::CalibrateDate]);
    m_zone = new QLabel(this);
    m_zone->setObjectName("dateZone");
    m_zone->setWordWrap(true);
    datesForm->addRow(m_zone);

    auto* status = new QGroupBox(tr("Calibration Status"), this);
    auto* statusForm = new QFormLayout(status);
    statusForm->addRow(m_controls[F::FreshAir]);
    statusForm->addRow(m_controls[F::CalibratedGas]);
    statusForm->addRow(m_controls[F::MinMaxSet]);
    statusForm->addRow(tr("Reason:"), m_controls[F::Reason]);
    statusForm->addRow(m_controls[F::Status]);

    // Every button is added to m_buttons, so SetButtonsEnabled turns all four on or off together.
    // With autoDefault off, Enter presses none of them.
    auto addButton = [this](const QString& text, void (CDlgChannelCalibration::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        m_buttons.push_back(b);
        return b;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton(tr("Apply"), &CDlgChannelCalibration::OnApply));
    buttons->addWidget(addButton(tr("Defaults"), &CDlgChannelCalibration::OnDefaults));
    buttons->addStretch(1);
    buttons->addWidget(addButton(tr("Browse..."), &CDlgChannelCalibration::OnBrowse));
    buttons->addWidget(addButton(tr("Save...."), &CDlgChannelCalibration::OnSave));

    auto* grid = new QGridLayout;
    grid->addWidget(readings, 0, 0);
    grid->addWidget(adc, 0, 1);
    grid->addWidget(dates, 1, 0);
    grid->addWidget(status, 1, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(grid);
    right->addStretch(1);
    right->addLayout(buttons);
    auto* left = new QVBoxLayout;
    left->addWidget(m_listLabel);
    left->addWidget(m_list, 1);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(right, 1);
    m_list->setMinimumWidth(m_list->fontMetrics().horizontalAdvance(QStringLiteral("8D")) * 4);
}

void CDlgChannelCalibration::LoadChannels()
{
    // Row i of the list and m_channels[i] both stand for channel i, the index every other method
    // uses.
    const int count = ChannelCountOf(m_deviceType);
    m_channels.assign(static_cast<std::size_t>(count), {});
    for (int i = 0; i < count; ++i) {
        m_list->addItem(QString::fromStdString(ChannelName(m_deviceType, i)));
        Channel& c = m_channels[static_cast<std::size_t>(i)];
        c.settings = m_device.ReadChannelSettings(i);
        c.calibration = m_device.ReadChannelCalibration(i);
        // ShowSelection, OnApply and OnDefaults look up this gas range index in the tables.
        c.gasRange = m_tables.ResolveChannel(c.settings).index;
    }
    MarkSelectable();
}

void CDlgChannelCalibration::MarkSelectable()
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        const bool selectable = ChannelCalibrationSelectable(m_channels[static_cast<std::size_t>(i)].settings);
        // Items whose state has not changed are left alone. A channel that cannot be chosen stays
        // enabled, but it loses the selectable flag and its text turns grey.
        if (selectable == ((item->flags() & Qt::ItemIsSelectable) != 0))
            continue;
        item->setFlags(selectable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
        item->setForeground(selectable ? m_list->palette().text() : QBrush(kGrey));
    }
}

bool CDlgChannelCalibration::RefreshChannel(int channel)
{
    Channel& c = m_channels[static_cast<std::size_t>(channel)];
    bool changed = false;
    const CHANNEL_CALIBRATION calibration = m_device.ReadChannelCalibration(channel);
    // The whole structs are compared byte by byte, and a difference in either one reports a
    // change. The gas range is resolved again only when the settings changed.
    if (std::memcmp(&calibration, &c.calibration, sizeof calibration) != 0) {
        c.calibration = calibration;
        changed = true;
    }
    const CHANNEL_SETTINGS settings = m_device.ReadChannelSettings(channel);
    if (std::memcmp(&settings, &c.settings, sizeof settings) != 0) {
        c.settings = settings;
        c.gasRange = m_tables.ResolveChannel(settings).index;
        changed = true;
    }
    return changed;
}

std::vector<int> CDlgChannelCalibration::Selected() const
{
    std::vector<int> rows;
    // Rows come in list order, so front() is the lowest selected channel.
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

ChannelCalibrationForm CDlgChannelCalibration::ReadForm() const
{
    ChannelCalibrationForm form;
    for (std::size_t f = 0; f < F::Count; ++f) {
        QWidget* w = m_controls[f];
        switch (KindOf(f)) {
        case Kind::Edit: form[f].text = static_cast<QLineEdit*>(w)->text().toStdString(); break;
        case Kind::Date: {
            const QDateTime t = static_cast<QDateTimeEdit*>(w)->dateTime();
            // The "(differs)" time leaves the field's time empty.
            if (t != kNoCommonDate)
                form[f].time = t.toMSecsSinceEpoch();
            break;
        }
        case Kind::Check: {
            const Qt::CheckState state = static_cast<QCheckBox*>(w)->checkState();
            // Partly checked reads as kNoChoice, checked as 1 and unchecked as 0. For example, a
            // box that is mixed across channels and never clicked reads kNoChoice.
            form[f].choice = state == Qt::PartiallyChecked ? kNoChoice : state == Qt::Checked ? 1 : 0;
            break;
        }
        case Kind::Combo: form[f].choice = static_cast<QComboBox*>(w)->currentIndex(); break;
        }
    }
    return form;
}

void CDlgChannelCalibration::ShowValue(std::size_t f, const FormValue& v)
{
    QWidget* w = m_controls[f];
    switch (KindOf(f)) {
    case Kind::Edit: {
        auto* edit = static_cast<QLineEdit*>(w);
        // The text is set only when it differs, so an edit already showing the value keeps its
        // text and cursor.
        if (edit->text() != QString::fromStdString(v.text))
            edit->setText(QString::fromStdString(v.text));
        break;
    }
    case Kind::Date: {
        auto* date = static_cast<QDateTimeEdit*>(w);
        const QDateTime t = v.time ? PickerTime(*v.time) : kNoCommonDate;
        if (date->dateTime() != t)
            date->setDateTime(t);
        break;
    }
    case Kind::Check: {
        auto* check = static_cast<QCheckBox*>(w);
        // A negative choice, e.g. -1 for values that differ across the channels, is shown partly
        // checked; any other value turns tristate off.
        check->setTristate(v.choice < 0);
        check->setCheckState(v.choice < 0 ? Qt::PartiallyChecked : v.choice == 1 ? Qt::Checked : Qt::Unchecked);
        break;
    }
    case Kind::Combo: {
        auto* combo = static_cast<QComboBox*>(w);
        if (combo->currentIndex() != v.choice)
            combo->setCurrentIndex(v.choice);
        break;
    }
    }
}

void CDlgChannelCalibration::ShowForm(const ChannelCalibrationForm& form)
{
    // m_filling is set while the values go in, so signals raised by setDateTime and similar calls
    // do not mark fields as touched.
    m_filling = true;
    // Which fields can be edited depends on the head of the shown gas range.
    const ChannelCalibrationFields enabled = ChannelCalibrationEnabled(m_shownGas.m_head);
    for (std::size_t f = 0; f < F::Count; ++f) {
        ShowValue(f, form[f]);
        m_controls[f]->setEnabled(enabled[f]);
    }
    // The zone label follows the device's time zone on every fill.
    m_zone->setText(QString::fromStdString(CalibrationDateZoneText(m_device.TimeZone())));
    m_filling = false;
}

void CDlgChannelCalibration::ShowSelection(bool refresh)
{
    std::vector<ChannelCalibrationEntry> entries;
    for (int c : Selected()) {
        const Channel& ch = m_channels[static_cast<std::size_t>(c)];
        // Each selected channel contributes its calibration together with its own gas range entry.
        entries.push_back({ch.calibration, m_tables.Entry(ch.gasRange)});
    }
    const MergedChannelCalibration merged = MergeChannelCalibration(entries);
    m_shownGas = merged.gas;
    const ChannelCalibrationForm fresh =
        ChannelCalibrationFormOf(merged.record, merged.gas, m_device.TimeZone(), merged.differing);
    // A new selection drops all touched marks and shows the merged values as they are.
    if (!refresh) {
        m_set.reset();
        ShowForm(fresh);
        return;
    }
    // A refresh keeps the user's edits: RefreshUnset takes the new values only for fields not in
    // m_set.
    ChannelCalibrationForm form = ReadForm();
    RefreshUnset(form, fresh, m_set);
    ShowForm(form);
}

void CDlgChannelCalibration::ShowRecord(const CHANNEL_CALIBRATION& record)
{
    // A loaded or fetched record counts as set in every field, so the timer refresh does not
    // replace it.
    m_set.set();
    ShowForm(ChannelCalibrationFormOf(record, m_shownGas, m_device.TimeZone()));
}

void CDlgChannelCalibration::Message(const QString& text) { ShowChannelMessage(this, m_prompts, text); }

void CDlgChannelCalibration::ShowProblem(std::size_t field, const QString& message)
{
    Message(message);
    QWidget* w = m_controls[field];
    w->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->selectAll();
}

void CDlgChannelCalibration::SetButtonsEnabled(bool enabled)
{
    for (QPushButton* b : m_buttons)
        b->setEnabled(enabled);
}

// ---------------------------------------------------------------- events

void CDlgChannelCalibration::OnSelectionChanged()
{
    if (m_filling)
        return;
    const std::vector<int> selected = Selected();
    if (selected.empty() && m_anchor >= 0) {
        // Only grey channels were picked: the last channel stays selected.
        m_filling = true;
        // Reselecting the anchor raises the signal again, and m_filling makes that call return at
        // once.
        m_list->item(m_anchor)->setSelected(true);
        m_filling = false;
    } else if (!selected.empty()) {
        // The lowest selected row becomes the anchor.
        m_anchor = selected.front();
    }
    ShowSelection(false);
}

void CDlgChannelCalibration::OnTimer()
{
    // No reread runs while the runner writes.
    if (Writing())
        return;
    bool changed = false;
    for (int i = 0; i < static_cast<int>(m_channels.size()); ++i)
        changed = RefreshChannel(i) || changed;
    if (!changed)
        return;
    // New settings may change which channels can be chosen.
    MarkSelectable();
    ShowSelection(true);
}

void CDlgChannelCalibration::OnTouched(std::size_t field)
{
    // Nothing counts as touched while ShowForm fills the controls.
    if (!m_filling)
        m_set.set(field);
}

void CDlgChannelCalibration::OnApply()
{
    const std::vector<int> selected = Selected();
    if (selected.empty()) {
        Message(tr(kNoSensors));
        return;
    }
    // One build from the form serves every selected channel.
    const ChannelCalibrationBuild build = BuildChannelCalibration(ReadForm(), m_set, m_shownGas, m_device.TimeZone());
    if (build.problem) {
        ShowProblem(build.problem->field, tr(build.problem->message.c_str()));
        return;
    }
    std::vector<std::pair<int, CHANNEL_CALIBRATION>> records;
    for (int c : selected) {
        const int head = m_tables.Entry(m_channels[static_cast<std::size_t>(c)].gasRange).m_head;
        // Each record starts from that channel's calibration as read from the device now, combined
        // with that channel's own head.
        records.emplace_back(c, ChannelCalibrationToWrite(m_device.ReadChannelCalibration(c), head, build));
    }
    // The buttons stay off until OnWriteDone.
    SetButtonsEnabled(false);
    m_runner->StartCalibration(std::move(records), [this](const QString& unconfirmed) { OnWriteDone(unconfirmed); });
}

void CDlgChannelCalibration::OnWriteDone(const QString& unconfirmed)
{
    SetButtonsEnabled(true);
    // A non-empty text from the runner is shown to the user.
    if (!unconfirmed.isEmpty())
        Message(unconfirmed);
    // All channels are reread and the selection is shown afresh with the touched marks dropped, so
    // the form shows what the device holds after the write.
    for (int i = 0; i < static_cast<int>(m_channels.size()); ++i)
        RefreshChannel(i);
    MarkSelectable();
    ShowSelection(false);
}

void CDlgChannelCalibration::OnDefaults()
{
    const std::vector<int> selected = Selected();
    if (selected.empty()) {
        Message(tr(kNoSensors));
        return;
    }
    // The defaults come only from the first selected channel's gas range.
    const CHANNEL_SETTINGS defaults = m_tables.ChannelDefaults(m_channels[static_cast<std::size_t>(selected.front())].gasRange);
    // A new fetch replaces any earlier one.
    m_fetch = std::make_unique<CCalibrationDefaultsFetch>(m_device);
    m_fetch->Start(CalibrationDefaultsRequest(defaults));
    SetButtonsEnabled(false);
    // The flag makes sure the cursor is pushed only once, so a single restore balances it.
    if (!m_fetchCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_fetchCursor = true;
    }
    m_defaultsTimer->start();
}

void CDlgChannelCalibration::OnDefaultsTick()
{
    const CCalibrationDefaultsFetch::State state = m_fetch->Tick();
    // While the fetch is still waiting, the timer keeps polling.
    if (state == CCalibrationDefaultsFetch::State::Waiting)
        return;
    m_defaultsTimer->stop();
    if (m_fetchCursor) {
        QApplication::restoreOverrideCursor();
        m_fetchCursor = false;
    }
    SetButtonsEnabled(true);
    // Done shows the fetched record, with every field counted as set; any other end state shows
    // the no-answer text.
    if (state == CCalibrationDefaultsFetch::State::Done)
        ShowRecord(m_fetch->Defaults());
    else
        Message(tr(CCalibrationDefaultsFetch::kNoAnswerText));
}

void CDlgChannelCalibration::OnBrowse()
{
    const QString path = ChooseChannelFileToOpen(this, m_prompts, m_place);
    // An empty path ends the browse with no change.
    if (path.isEmpty())
        return;
    // The record is zero-filled before loading. On an error the message is shown and the form
    // keeps its values.
    CHANNEL_CALIBRATION record{};
    if (auto error = LoadConfigFile(QFile::encodeName(path).toStdString(), record)) {
        Message(QString::fromStdString(error->Message()));
        return;
    }
    ShowRecord(record);
}

void CDlgChannelCalibration::OnSave()
{
    // The form is checked before a file is asked for, so a refusal never asks for a path.
    const ChannelCalibrationBuild build = BuildChannelCalibration(ReadForm(), m_set, m_shownGas, m_device.TimeZone());
    if (build.problem) {
        ShowProblem(build.problem->field, tr(build.problem->message.c_str()));
        return;
    }
    // A file holds one record: the first selected channel's, with what was set.
    const std::vector<int> selected = Selected();
    CHANNEL_CALIBRATION base{};
    // With nothing selected, the record starts from zero bytes and uses the head of the shown gas
    // range.
    int head = m_shownGas.m_head;
    if (!selected.empty()) {
        base = m_device.ReadChannelCalibration(selected.front());
        head = m_tables.Entry(m_channels[static_cast<std::size_t>(selected.front())].gasRange).m_head;
    }
    const CHANNEL_CALIBRATION record = ChannelCalibrationToWrite(base, head, build);
    // An empty path saves nothing.
    const QString path = ChooseChannelFileToSave(this, m_prompts, m_place);
    if (path.isEmpty())
        return;
    if (auto error = SaveConfigFile(QFile::encodeName(path).toStdString(), record))
        Message(QString::fromStdString(error->Message()));
}
