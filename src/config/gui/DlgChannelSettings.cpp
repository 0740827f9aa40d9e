/*
 * A dialog for viewing and editing the stored settings of a board's channels, one control per
 * settings field, with a list of channels on the left. The constructor reads every channel's
 * record and resolves its gas range; a timer then re-reads the records every kRefreshMs and
 * refreshes only the fields the user has not touched. m_set records which fields the user set, and
 * m_filling keeps programmatic updates from marking fields as set. "Apply" and "Create Demo" hand
 * the records to a CChannelWriteRunner, and its completion callback re-reads every channel and
 * shows the selection again. Files, the gas range list and the custom gas ranges are handled by
 * the remaining buttons.
 */
#include "config/gui/DlgChannelSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "base/ServiceLog.h"
#include "config/ChannelListItems.h"
#include "config/ConfigFile.h"
#include "config/Cp1252.h"
#include "config/CustomNameStorage.h"
#include "config/FixedText.h"
#include "config/GasRangeCsv.h"
#include "config/TextToNumber.h"
#include "config/gui/ChannelWriteRunner.h"
#include "config/gui/ChannelPrompts.h"
#include "config/gui/DlgCustomGasRanges.h"
#include "protocol/Device.h"
#include "protocol/RecordText.h"

namespace F = ChannelSettingsField;

namespace {

// Shown by OnGasRangeChosen, OnDefaults and OnApply when the list has no selected row.
constexpr const char* kNoSensors = "No sensors selected";

// Record text is held as CP1252 bytes; these two convert it to and from the UTF-8 that
// QString::fromStdString and toStdString use.
QString Text8(const std::string& bytes) { return QString::fromStdString(Cp1252ToUtf8(bytes)); }
std::string Bytes8(const QString& text) { return Utf8ToCp1252(text.toStdString()); }

// The combos whose item index is the record's code (every combo but the gas range's and the
// location's).
bool CodeCombo(std::size_t f) { return !ChannelSettingsChoices(f).empty(); }

} // namespace

CDlgChannelSettings::CDlgChannelSettings(CDevice& device, CGasTables& tables, QString dataFolder, QWidget* parent)
    : QDialog(parent), m_device(device), m_tables(tables), m_dataFolder(std::move(dataFolder)),
      m_place(QFile::encodeName(m_dataFolder).toStdString(), ConfigFileKind::ChannelSettings),
      m_deviceType(device.DeviceType()), m_diagnostics(device.Read(&DeviceImage::mainDiagnostics)),
      m_timer(new QTimer(this)), m_runner(new CChannelWriteRunner(device, this))
{
    // Order matters: the controls must exist before FillGasRanges fills m_gasRange, and
    // LoadChannels adds the list items that the selection below refers to.
    setWindowTitle(tr("Channel Configuration"));
    BuildControls();
    FillGasRanges();
    LoadChannels();
    // Row 0 is selected before the selection signal is connected, so ShowSelection is called once
    // by hand instead of through OnSelectionChanged.
    if (m_list->count() > 0)
        m_list->item(0)->setSelected(true);
    ShowSelection(false);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CDlgChannelSettings::OnSelectionChanged);
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &CDlgChannelSettings::OnTimer);
    m_timer->start();
}

// True from StartSettings until the runner calls back into OnWriteDone.
bool CDlgChannelSettings::Writing() const { return m_runner->Running(); }

void CDlgChannelSettings::reject()
{
    // The board is told its channels were written only at the end of the wait; until then
    // the window stays.
    if (!Writing())
        QDialog::reject();
}

// ---------------------------------------------------------------- controls

void CDlgChannelSettings::BuildControls()
{
    m_list = new QListWidget(this);
    m_list->setObjectName("channels");
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listLabel = new QLabel(tr(ChannelListLabel(m_deviceType)), this);

    // The field decides the control: an editable combo for the location, the gas range combo (item
    // data is the table index), a plain combo whose item index is the code, or a line edit for
    // everything else.
    for (std::size_t f = 0; f < F::Count; ++f) {
        QWidget* w = nullptr;
        if (f == F::Location) {
            auto* combo = new QComboBox(this);
            combo->setEditable(true);
            // NoInsert keeps typed text out of the item list; ReadForm takes the combo's current
            // text, not an item.
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->lineEdit()->setMaxLength(20);
            // textEdited and activated fire only for user input, so setEditText, setText and
            // setCurrentIndex in ShowValue never mark a field as set, even apart from m_filling.
            connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, f] { OnTouched(f); });
            w = combo;
        } else if (f == F::GasRange) {
            m_gasRange = new QComboBox(this);
            m_gasRange->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            // Choosing a range loads that range's defaults into the form through OnGasRangeChosen
            // instead of only marking the field as set.
            connect(m_gasRange, &QComboBox::activated, this, &CDlgChannelSettings::OnGasRangeChosen);
            w = m_gasRange;
        } else if (CodeCombo(f)) {
            auto* combo = new QComboBox(this);
            for (const char* item : ChannelSettingsChoices(f))
                combo->addItem(tr(item));
            connect(combo, &QComboBox::activated, this, [this, f] { OnTouched(f); });
            w = combo;
        } else {
            auto* edit = new QLineEdit(this);
            connect(edit, &QLineEdit::textEdited, this, [this, f] { OnTouched(f); });
            w = edit;
        }
        w->setObjectName(QString::fromStdString(ChannelSettingsFieldName(f)));
        m_controls[f] = w;
    }

    auto* input = new QGroupBox(tr("Input"), this);
    auto* inputForm = new QFormLayout(input);
    inputForm->addRow(tr("State:"), m_controls[F::State]);
    auto* gasRow = new QHBoxLayout;
    gasRow->addWidget(m_gasRange, 1);
    auto* custom = new QPushButton(tr("Custom..."), this);
    gasRow->addWidget(custom);
    inputForm->addRow(tr("Gas Range:"), gasRow);
    inputForm->addRow(tr("Dead Band:"), m_controls[F::DeadBand]);
    inputForm->addRow(tr("Noise Filter:"), m_controls[F::NoiseFilter]);
    inputForm->addRow(tr("Zero Correction:"), m_controls[F::ZeroCorrection]);
    inputForm->addRow(tr("Zero Follower:"), m_controls[F::ZeroFollower]);
    inputForm->addRow(tr("Strobe:"), m_controls[F::ChannelStrobe]);
    inputForm->addRow(tr("Location:"), m_controls[F::Location]);
    inputForm->addRow(tr("MODBUS Address:"), m_controls[F::ModbusAddress]);

    auto* alarms = new QHBoxLayout;
    // Three alarm boxes, each laid out from the six per-alarm fields that F::Alarm(a, sub)
    // addresses.
    for (int a = 0; a < 3; ++a) {
        auto* box = new QGroupBox(tr("Alarm %1").arg(a + 1), this);
        auto* form = new QFormLayout(box);
        form->addRow(tr("Setpoint:"), m_controls[F::Alarm(a, F::Setpoint)]);
        form->addRow(tr("Trigger:"), m_controls[F::Alarm(a, F::Trigger)]);
        form->addRow(tr("Type:"), m_controls[F::Alarm(a, F::Type)]);
        form->addRow(tr("On Delay:"), m_controls[F::Alarm(a, F::OnDelay)]);
        form->addRow(tr("Off Delay:"), m_controls[F::Alarm(a, F::OffDelay)]);
        form->addRow(tr("Strobe:"), m_controls[F::Alarm(a, F::Strobe)]);
        alarms->addWidget(box);
    }

    // Every button made here goes into m_buttons, so SetButtonsEnabled disables all of them while
    // a write runs; with autoDefault off, Enter in a line edit does not click one.
    auto addButton = [this](const QString& text, void (CDlgChannelSettings::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        m_buttons.push_back(b);
        return b;
    };
    // The Custom button was made earlier for the gas range row, so it is configured and added to
    // m_buttons by hand to be disabled with the rest.
    custom->setAutoDefault(false);
    connect(custom, &QPushButton::clicked, this, &CDlgChannelSettings::OnCustom);
    m_buttons.push_back(custom);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton(tr("Apply"), &CDlgChannelSettings::OnApply));
    buttons->addWidget(addButton(tr("Defaults"), &CDlgChannelSettings::OnDefaults));
    buttons->addStretch(1);
    buttons->addWidget(addButton(tr("Browse..."), &CDlgChannelSettings::OnBrowse));
    buttons->addWidget(addButton(tr("Save...."), &CDlgChannelSettings::OnSave));
    buttons->addWidget(addButton(tr("List..."), &CDlgChannelSettings::OnList));
    buttons->addWidget(addButton(tr("Create Demo"), &CDlgChannelSettings::OnCreateDemo));

    auto* right = new QVBoxLayout;
    right->addWidget(input);
    right->addLayout(alarms);
    right->addStretch(1);
    right->addLayout(buttons);
    auto* left = new QVBoxLayout;
    left->addWidget(m_listLabel);
    left->addWidget(m_list, 1);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(right, 1);
    m_list->setMinimumWidth(m_list->fontMetrics().horizontalAdvance(QStringLiteral("8D m")) * 3);
}

void CDlgChannelSettings::FillGasRanges()
{
    // The previous flag is restored rather than cleared, so a call made while another fill is
    // under way leaves that fill's guard in place.
    const bool filling = m_filling;
    m_filling = true;
    m_gasRange->clear();
    for (const NameListItem& item : m_tables.GasRangeList())
        m_gasRange->addItem(Text8(item.text), item.index);
    // Selects the shown range by its table index; if that index is kNoGasRange or absent from the
    // new list, findData gives -1 and the combo shows nothing.
    m_gasRange->setCurrentIndex(m_gasRange->findData(m_shownGasRange));
    m_filling = filling;
}

void CDlgChannelSettings::LoadChannels()
{
    // One list item and one entry per channel, in channel order, so a list row number is the
    // channel number used by Selected and ReadChannelSettings.
    const int count = ChannelCountOf(m_deviceType);
    m_channels.assign(static_cast<std::size_t>(count), {});
    for (int i = 0; i < count; ++i) {
        m_list->addItem(QString::fromStdString(ChannelSettingsListItem(m_deviceType, m_diagnostics, i)));
        m_channels[static_cast<std::size_t>(i)].settings = m_device.ReadChannelSettings(i);
        m_channels[static_cast<std::size_t>(i)].gasRange = kNoGasRange;
        RefreshChannel(i);
    }
    // A second pass resolves every channel's gas range again and logs any resolution error under
    // the channel's name; the index is stored even when an error is reported.
    for (int i = 0; i < count; ++i) {
        ChannelSettingsEntry& e = m_channels[static_cast<std::size_t>(i)];
        const ResolvedGasRange r = m_tables.ResolveChannel(e.settings);
        if (!r.error.empty())
            OLVANE_LOG(LOG_WARNING, "Channel %s: %s", ChannelName(m_deviceType, i).c_str(), r.error.c_str());
        e.gasRange = r.index;
    }
    FillGasRanges();
}

// Returns true only when the board's record differs byte for byte from the held copy; only then is
// the gas range resolved again, so unchanged channels cost one read and one compare.
bool CDlgChannelSettings::RefreshChannel(int channel)
{
    ChannelSettingsEntry& e = m_channels[static_cast<std::size_t>(channel)];
    const CHANNEL_SETTINGS incoming = m_device.ReadChannelSettings(channel);
    if (std::memcmp(&incoming, &e.settings, sizeof incoming) == 0)
        return false;
    e.settings = incoming;
    e.gasRange = m_tables.ResolveChannel(incoming).index;
    return true;
}

std::vector<int> CDlgChannelSettings::Selected() const
{
    // Row indexes equal channel numbers because LoadChannels adds the items in channel order.
    std::vector<int> rows;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

std::vector<ChannelSettingsEntry> CDlgChannelSettings::SelectedEntries() const
{
    std::vector<ChannelSettingsEntry> out;
    for (int c : Selected())
        out.push_back(m_channels[static_cast<std::size_t>(c)]);
    return out;
}

// Text fields become strings (the location converted to CP1252), code combos give their item
// index, and the gas range gives its table index from the item data, or kNoChoice when no item is
// current.
ChannelSettingsForm CDlgChannelSettings::ReadForm() const
{
    ChannelSettingsForm form;
    for (std::size_t f = 0; f < F::Count; ++f) {
        QWidget* w = m_controls[f];
        if (f == F::Location)
            form[f].text = Bytes8(static_cast<QComboBox*>(w)->currentText());
        else if (f == F::GasRange)
            form[f].choice = m_gasRange->currentIndex() < 0 ? kNoChoice : m_gasRange->currentData().toInt();
        else if (CodeCombo(f))
            form[f].choice = static_cast<QComboBox*>(w)->currentIndex();
        else
            form[f].text = static_cast<QLineEdit*>(w)->text().toStdString();
    }
    return form;
}

void CDlgChannelSettings::ShowValue(std::size_t f, const FormValue& v)
{
    QWidget* w = m_controls[f];
    // A control already showing the value is left alone, so a refresh never moves the cursor
    // of the one being edited.
    if (f == F::Location) {
        auto* combo = static_cast<QComboBox*>(w);
        if (combo->currentText() != Text8(v.text))
            combo->setEditText(Text8(v.text));
    } else if (f == F::GasRange) {
        // A negative choice, or a table index that has no item, leaves the combo with no current
        // item.
        const int item = v.choice < 0 ? -1 : m_gasRange->findData(v.choice);
        if (m_gasRange->currentIndex() != item)
            m_gasRange->setCurrentIndex(item);
    } else if (CodeCombo(f)) {
        auto* combo = static_cast<QComboBox*>(w);
        if (combo->currentIndex() != v.choice)
            combo->setCurrentIndex(v.choice);
    } else {
        auto* edit = static_cast<QLineEdit*>(w);
        if (edit->text() != QString::fromStdString(v.text))
            edit->setText(QString::fromStdString(v.text));
    }
}

// Set for the whole pass so that any signal raised by the updates is ignored by OnTouched and
// OnGasRangeChosen.
void CDlgChannelSettings::ShowForm(const ChannelSettingsForm& form)
{
    m_filling = true;
    for (std::size_t f = 0; f < F::Count; ++f)
        ShowValue(f, form[f]);
    m_filling = false;
}

void CDlgChannelSettings::ShowSelection(bool refresh)
{
    // The selected records are merged into one form; differing marks the fields whose values are
    // not the same across the selection.
    const std::vector<ChannelSettingsEntry> selected = SelectedEntries();
    const MergedChannelSettings merged = MergeChannelSettings(m_tables, selected);
    const ChannelSettingsForm fresh = ChannelSettingsFormOf(merged.record, merged.gasRange, merged.differing);
    // On a refresh, the fields in m_set keep what the user typed and only the others take the
    // board's values. For example, with two channels selected and the dead band edited, a change
    // found by the timer leaves the dead band text and redraws the rest.
    if (refresh) {
        ChannelSettingsForm form = ReadForm();
        RefreshUnset(form, fresh, m_set);
        if (!m_set[F::GasRange])
            m_shownGasRange = merged.gasRange;
        ShowForm(form);
        return;
    }
    // A fresh selection forgets every earlier edit.
    m_set.reset();
    // An unset channel shows defaults to be written as they stand.
    if (merged.defaults && !selected.empty()) {
        m_set.set();
        m_set.reset(F::GasRange);
    }
    m_shownGasRange = merged.gasRange;
    ShowForm(fresh);
}

void CDlgChannelSettings::Message(const QString& text) { ShowChannelMessage(this, m_prompts, text); }

void CDlgChannelSettings::ShowProblem(std::size_t field, const QString& message)
{
    Message(message);
    QWidget* w = m_controls[field];
    // Focus and a full selection of the text let the user type the corrected value straight away;
    // a combo without a line edit only gets the focus.
    w->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
}

void CDlgChannelSettings::SetButtonsEnabled(bool enabled)
{
    for (QPushButton* b : m_buttons)
        b->setEnabled(enabled);
}

// ---------------------------------------------------------------- events

void CDlgChannelSettings::OnSelectionChanged() { ShowSelection(false); }

void CDlgChannelSettings::OnTimer()
{
    // No polling while a write runs; OnWriteDone re-reads every channel once the runner finishes.
    if (Writing())
        return;
    bool changed = false;
    for (int i = 0; i < static_cast<int>(m_channels.size()); ++i)
        changed = RefreshChannel(i) || changed;
    if (changed) {
        FillGasRanges(); // a new record may have added a custom gas range
        ShowSelection(true);
    }
}

void CDlgChannelSettings::OnTouched(std::size_t field)
{
    // Marks the field for writing; Apply and Save replace only the marked fields.
    if (!m_filling)
        m_set.set(field);
}

void CDlgChannelSettings::OnGasRangeChosen(int item)
{
    if (m_filling)
        return;
    const std::vector<int> selected = Selected();
    // With nothing selected, the choice is undone and the shown range becomes kNoGasRange.
    if (selected.empty()) {
        m_filling = true;
        m_gasRange->setCurrentIndex(-1);
        m_filling = false;
        m_shownGasRange = kNoGasRange;
        Message(tr(kNoSensors));
        return;
    }
    ChannelSettingsForm form = ReadForm();
    // The MODBUS address is checked first whenever it would be checked on Apply, because the
    // defaults below would replace it; an address outside 0 to 255 puts the combo back on the
    // previous range and points the user at the address.
    if (FieldsToCheck(form, m_set)[F::ModbusAddress]) {
        const CResult<int64_t> address = IntegerFieldValue(form[F::ModbusAddress].text, 0, 255);
        if (!address) {
            ShowValue(F::GasRange, FormValue{{}, m_shownGasRange, {}});
            ShowProblem(F::ModbusAddress, QString::fromStdString(address.Error().Text()));
            return;
        }
    }
    // The item data holds the gas range table index, not the item's position.
    const int chosen = m_gasRange->itemData(item).toInt();
    ChannelSettingsForm defaults = ChannelSettingsDefaultsForm(m_tables, chosen, form[F::Location].text);
    std::vector<bool> onCardSlot;
    // One flag per selected channel, in selection order, telling whether it lies on a sensor card
    // slot.
    for (int c : selected)
        onCardSlot.push_back(ChannelOnSensorCardSlot(m_deviceType, m_diagnostics, c));
    const auto incompatible = CheckHeadCompatible(m_tables.Entry(chosen).m_head, onCardSlot);
    // If the range's head does not suit every selected channel, no range is shown and the message
    // names the problem, but the range's defaults are still shown in the other fields.
    m_shownGasRange = incompatible ? kNoGasRange : chosen;
    defaults[F::GasRange].choice = m_shownGasRange;
    if (incompatible) {
        ShowValue(F::GasRange, defaults[F::GasRange]);
        Message(tr(incompatible->c_str()));
    }
    // Every field but the location takes the range's defaults, to be written as they stand.
    const bool locationSet = m_set[F::Location];
    defaults[F::Location] = form[F::Location];
    // All bits are set, then the location bit is put back as it was, so a typed location is still
    // written and an untouched one is not.
    m_set.set();
    m_set.set(F::Location, locationSet);
    ShowForm(defaults);
}

void CDlgChannelSettings::OnDefaults()
{
    // The defaults come from the shown range, not from each channel's range; the gas range and the
    // location are left as they are and every other field is marked as set.
    if (Selected().empty()) {
        Message(tr(kNoSensors));
        return;
    }
    ChannelSettingsForm form = ReadForm();
    const ChannelSettingsForm defaults = ChannelSettingsDefaultsForm(m_tables, m_shownGasRange, form[F::Location].text);
    for (std::size_t f = 0; f < F::Count; ++f) {
        if (f == F::GasRange || f == F::Location)
            continue;
        form[f] = defaults[f];
        m_set.set(f);
    }
    ShowForm(form);
}

void CDlgChannelSettings::OnApply()
{
    const std::vector<int> selected = Selected();
    if (selected.empty()) {
        Message(tr(kNoSensors));
        return;
    }
    // The wait cursor covers only building and checking the form; a problem found there is shown
    // against its field and nothing is written.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ChannelSettingsBuild build = BuildChannelSettings(m_tables, ReadForm(), m_set);
    QApplication::restoreOverrideCursor();
    if (build.problem) {
        ShowProblem(build.problem->field, tr(build.problem->message.c_str()));
        return;
    }
    std::vector<std::pair<int, CHANNEL_SETTINGS>> records;
    // Each record starts from the board's record as read now, not the held copy, and replaces only
    // what the build took from the set fields.
    for (int c : selected)
        records.emplace_back(c, ChannelSettingsToWrite(m_device.ReadChannelSettings(c), build));
    // The buttons stay disabled until OnWriteDone; reject also keeps the window open meanwhile.
    SetButtonsEnabled(false);
    m_runner->StartSettings(std::move(records), [this](const QString& unconfirmed) { OnWriteDone(unconfirmed); });
}

void CDlgChannelSettings::OnWriteDone(const QString& unconfirmed)
{
    // A non-empty text from the runner is shown as it stands. The full re-read and
    // ShowSelection(false) then clear m_set and show what the board now holds.
    SetButtonsEnabled(true);
    if (!unconfirmed.isEmpty())
        Message(unconfirmed);
    for (int i = 0; i < static_cast<int>(m_channels.size()); ++i)
        RefreshChannel(i);
    FillGasRanges();
    ShowSelection(false);
}

void CDlgChannelSettings::OnCreateDemo()
{
    // Taken again: the board's slots may have changed since the dialog opened.
    m_deviceType = m_device.DeviceType();
    m_diagnostics = m_device.Read(&DeviceImage::mainDiagnostics);
    // Only channels on sensor card slots are written; with none, the action ends without a
    // message.
    std::vector<int> channels;
    for (int i = 0; i < ChannelCountOf(m_deviceType); ++i)
        if (ChannelOnSensorCardSlot(m_deviceType, m_diagnostics, i))
            channels.push_back(i);
    if (channels.empty())
        return;
    const QString question = tr("Create Demo overwrites the settings of %1 %2 of the board (%3). Continue?")
                                 .arg(channels.size())
                                 .arg(channels.size() == 1 ? tr("channel") : tr("channels"))
                                 .arg(QString::fromStdString(ChannelNameList(m_deviceType, channels)));
    if (!AskChannelYesNo(this, m_prompts, question))
        return;
    std::vector<std::pair<int, CHANNEL_SETTINGS>> records;
    // Each channel gets a whole record: the defaults of its demo gas range, its demo location and
    // channel state 2, written without regard to the form or m_set.
    for (int c : channels) {
        CHANNEL_SETTINGS s = m_tables.ChannelDefaults(DemoGasRange(c));
        SetFixedText(s.s_location, DemoLocation(c));
        s.s_channelState = 2;
        records.emplace_back(c, s);
    }
    SetButtonsEnabled(false);
    m_runner->StartSettings(std::move(records), [this](const QString& unconfirmed) { OnWriteDone(unconfirmed); });
}

void CDlgChannelSettings::OnBrowse()
{
    const QString path = ChooseChannelFileToOpen(this, m_prompts, m_place);
    if (path.isEmpty())
        return;
    CHANNEL_SETTINGS record{};
    // On a load error the form is left as it was.
    if (auto error = LoadConfigFile(QFile::encodeName(path).toStdString(), record)) {
        Message(QString::fromStdString(error->Message()));
        return;
    }
    // The range list is filled again after resolving, so the combo can show the file's range;
    // every field is then marked as set, so Apply writes the whole loaded record to each selected
    // channel.
    m_shownGasRange = m_tables.ResolveChannel(record).index;
    FillGasRanges();
    m_set.set();
    ShowForm(ChannelSettingsFormOf(record, m_shownGasRange));
}

void CDlgChannelSettings::OnSave()
{
    // The form is checked before the path is asked for, so a bad value never leads to the file
    // dialog.
    const ChannelSettingsBuild build = BuildChannelSettings(m_tables, ReadForm(), m_set);
    if (build.problem) {
        ShowProblem(build.problem->field, tr(build.problem->message.c_str()));
        return;
    }
    // A file holds one record: the first selected channel's, with what was set.
    const std::vector<int> selected = Selected();
    // With nothing selected, the record starts from a zero-initialised CHANNEL_SETTINGS.
    const CHANNEL_SETTINGS base = selected.empty() ? CHANNEL_SETTINGS{} : m_device.ReadChannelSettings(selected.front());
    const CHANNEL_SETTINGS record = ChannelSettingsToWrite(base, build);
    const QString path = ChooseChannelFileToSave(this, m_prompts, m_place);
    if (path.isEmpty())
        return;
    if (auto error = SaveConfigFile(QFile::encodeName(path).toStdString(), record))
        Message(QString::fromStdString(error->Message()));
}

void CDlgChannelSettings::OnList()
{
    const QString folder = QString::fromStdString(m_place.Folder());
    // The suggested path is the channel file folder joined with the CSV base name and extension,
    // for example folder/name.ext.
    const QString defaultPath = QDir(folder).filePath(QStringLiteral("%1.%2").arg(kGasRangeCsvBaseName, kGasRangeCsvExtension));
    const QString path = ChooseChannelListToSave(this, m_prompts, tr(kGasRangeCsvTitle), kGasRangeCsvFilter,
                                          QString::fromLatin1(kGasRangeCsvExtension), defaultPath);
    if (path.isEmpty())
        return;
    // Writes the whole gas range table, not the selected channels.
    if (auto error = WriteGasRangeCsv(m_tables, QFile::encodeName(path).toStdString()))
        Message(QString::fromStdString(error->Text()));
}

void CDlgChannelSettings::OnCustom()
{
    // The shown gas range by its names: custom indexes move when entries are deleted.
    const GAS_RANGE shown = m_tables.Entry(m_shownGasRange);
    const std::string shownGas = m_tables.GasName(shown.m_gasIndex), shownUnit = m_tables.UnitName(shown.m_unitIndex);
    // The custom names are copied so that a cancelled edit can be undone when no stored file
    // exists.
    const CustomNames before = m_tables.Custom();

    CDlgCustomGasRanges dialog(m_tables, this);
    dialog.SetPrompts(m_prompts);
    const bool ok = dialog.exec() == QDialog::Accepted;

    // Accepting saves the edited tables to the data folder; cancelling reloads them from there, or
    // falls back to the copy taken before the dialog opened.
    const CCustomNameStorage storage(QFile::encodeName(m_dataFolder).toStdString());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::optional<CError> saveError;
    if (ok) {
        saveError = storage.Save(m_tables);
    } else if (storage.Load(m_tables).status != CCustomNameStorage::Status::Loaded) {
        // No file to go back to: the tables go back to what they held before.
        m_tables.ReplaceCustom(before);
    }
    // Every channel's gas range again, by its names: entries may have moved or gone.
    for (ChannelSettingsEntry& e : m_channels)
        e.gasRange = m_tables.ResolveChannel(e.settings).index;
    // kNoGasRange stays as it is; any other shown range is looked up again by its head, gas name,
    // unit name, range and format, and may resolve to a new index or to none.
    if (m_shownGasRange != kNoGasRange)
        m_shownGasRange = m_tables.Resolve(shown.m_head, shownGas, shownUnit, shown.m_range, shown.m_format).index;
    FillGasRanges();
    QApplication::restoreOverrideCursor();
    // A save error is shown only after the list has been rebuilt and the cursor restored, so the
    // message box does not appear under the wait cursor.
    if (saveError)
        Message(QString::fromStdString(saveError->Text()));
}
