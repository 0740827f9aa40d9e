/*
 * Gives the board record dialogs their shared behaviour. A subclass builds its widgets with
 * NewEdit, NewCombo, NewCheck, NewGroup, AddRow and NewButtons, each control keyed by its form id
 * in m_controls, then calls Finish, which sets the tab order and shows the incoming record.
 * ShowRecord fills the controls from a record and keeps a copy of it; Take reads the controls back
 * in form order and has TakeConfigForm build and check a new record. One write at a time runs as a
 * CWriteRequest polled by m_timer. Tick runs the stored continuation on acknowledgment or shows
 * the request's text otherwise, and Waiting keeps OK/Apply and Defaults from starting another
 * write.
 */
#include "config/gui/DlgBoardConfiguration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "protocol/Device.h"
#include "widgets/DlgAnswerWait.h"

namespace {

// Poll period of a pending write.
constexpr std::chrono::milliseconds kWritePoll{10};

} // namespace

CDlgBoardConfiguration::CDlgBoardConfiguration(CDevice& device, ConfigFileKind kind, Confirm confirm, DefaultsEnd defaults,
                                   const QString& dataFolder, QWidget* parent)
    : QDialog(parent), m_device(device), m_form(*ConfigFormOf(kind)), m_confirm(confirm), m_defaultsEnd(defaults),
      m_files(kind, dataFolder), m_timer(new QTimer(this)), m_readWait(new CDlgAnswerWait(device, this))
{
    // The timer stays stopped until StartWrite starts it; Tick stops it again once the write ends.
    m_timer->setInterval(kWritePoll);
    connect(m_timer, &QTimer::timeout, this, &CDlgBoardConfiguration::Tick);
}

CDlgBoardConfiguration::~CDlgBoardConfiguration() = default;

QWidget* CDlgBoardConfiguration::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

QPushButton* CDlgBoardConfiguration::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

bool CDlgBoardConfiguration::Waiting() const { return m_write.has_value() || m_readWait->Waiting(); }

// The width fits the widest sample text plus 16 pixels of margin. The object name is the id in
// decimal, e.g. "1019". Registering the same id a second time replaces the earlier widget in the
// map.
QLineEdit* CDlgBoardConfiguration::NewEdit(int control, const char* widest)
{
    auto* edit = new QLineEdit(this);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString::fromLatin1(widest)) + 16);
    edit->setObjectName(QString::number(control));
    m_controls[control] = edit;
    return edit;
}

QComboBox* CDlgBoardConfiguration::NewCombo(int control)
{
    auto* combo = new QComboBox(this);
    // Items come from the choices of the form field with this id, in order, so a combo index is
    // the field's choice number. With no such field the combo stays empty.
    if (const ConfigField* field = FindConfigField(m_form, control))
        for (const char* text : field->choices)
            combo->addItem(QString::fromLatin1(text));
    combo->setObjectName(QString::number(control));
    m_controls[control] = combo;
    return combo;
}

QCheckBox* CDlgBoardConfiguration::NewCheck(int control, const char* text)
{
    auto* check = new QCheckBox(QString::fromLatin1(text), this);
    check->setObjectName(QString::number(control));
    m_controls[control] = check;
    return check;
}

std::pair<QGroupBox*, QGridLayout*> CDlgBoardConfiguration::NewGroup(const char* title)
{
    auto* box = new QGroupBox(tr(title), this);
    return {box, new QGridLayout(box)};
}

void CDlgBoardConfiguration::AddRow(QGridLayout* grid, int row, const char* label, QWidget* control, const char* unit)
{
    // Labels are parented to the control's parent, so the control must already have one, either
    // the dialog or a group box.
    grid->addWidget(new QLabel(QString::fromUtf8(label), control->parentWidget()), row, 0);
    grid->addWidget(control, row, 1);
    if (unit)
        grid->addWidget(new QLabel(QString::fromUtf8(unit), control->parentWidget()), row, 2);
    // Spare width goes after the units, so each control stays next to its label.
    grid->setColumnStretch(3, 1);
}

QLayout* CDlgBoardConfiguration::NewButtons()
{
    // Ok mode gives the OK/Cancel pair, ids 1 and 2; Apply mode gives Apply/Exit, ids 12321 and
    // 1813.
    const bool ok = m_confirm == Confirm::Ok;
    const struct {
        int id;
        const char* text;
    } buttons[] = {{ok ? kIdOk : kIdApply, ok ? "OK" : "Apply"},
                   {ok ? kIdCancel : kIdExit, ok ? "Cancel" : "Exit"},
                   {kIdDefaults, "Defaults"},
                   {kIdBrowse, "Browse..."},
                   {kIdSave, "Save...."}};
    auto* row = new QHBoxLayout;
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        button->setObjectName(QString::number(b.id));
        // autoDefault is off on every button, so Enter presses only the confirm button made
        // default below.
        button->setAutoDefault(false);
        m_buttons[b.id] = button;
        // The stretch before Defaults moves it and the two file buttons to the right, apart from
        // the confirm and close pair.
        if (b.id == kIdDefaults)
            row->addStretch(1);
        row->addWidget(button);
    }
    Button(ok ? kIdOk : kIdApply)->setDefault(true);
    connect(Button(ok ? kIdOk : kIdApply), &QPushButton::clicked, this, &CDlgBoardConfiguration::OnConfirm);
    connect(Button(ok ? kIdCancel : kIdExit), &QPushButton::clicked, this, &CDlgBoardConfiguration::reject);
    connect(Button(kIdDefaults), &QPushButton::clicked, this, &CDlgBoardConfiguration::OnDefaults);
    connect(Button(kIdBrowse), &QPushButton::clicked, this, &CDlgBoardConfiguration::OnBrowse);
    connect(Button(kIdSave), &QPushButton::clicked, this, &CDlgBoardConfiguration::OnSave);
    return row;
}

void CDlgBoardConfiguration::Finish()
{
    // Tab order is the order in which the controls are checked, then the buttons.
    QWidget* previous = nullptr;
    // Null widgets are skipped, so a field without a control, and the buttons of the other mode
    // (Apply and Exit in Ok mode), leave no gap in the chain.
    auto chain = [&](QWidget* next) {
        if (previous && next)
            setTabOrder(previous, next);
        if (next)
            previous = next;
    };
    for (const ConfigField& field : m_form.fields)
        chain(Control(field.control));
    for (int id : {kIdOk, kIdApply, kIdCancel, kIdExit, kIdDefaults, kIdBrowse, kIdSave})
        chain(Button(id));
    ShowRecord(IncomingConfigRecord(m_device, m_form.kind));
}

void CDlgBoardConfiguration::ShowRecord(std::span<const uint8_t> record)
{
    // Take later passes this copy to TakeConfigForm together with the controls' values.
    m_shown.assign(record.begin(), record.end());
    for (const ConfigField& field : m_form.fields) {
        QWidget* control = Control(field.control);
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(QString::fromStdString(ConfigFieldText(m_form, field, record)));
        else if (auto* check = qobject_cast<QCheckBox*>(control))
            check->setChecked(ConfigFieldChoice(m_form, field, record) == 1);
        else if (auto* combo = qobject_cast<QComboBox*>(control))
            combo->setCurrentIndex(ConfigFieldChoice(m_form, field, record));
    }
}

std::optional<std::vector<uint8_t>> CDlgBoardConfiguration::Take()
{
    // Each field gets one entry, in form order. A field without a control also gets an entry,
    // which then stays default.
    std::vector<ConfigFormEntry> entries;
    for (const ConfigField& field : m_form.fields) {
        ConfigFormEntry entry;
        QWidget* control = Control(field.control);
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            entry.text = edit->text().toStdString();
        else if (auto* check = qobject_cast<QCheckBox*>(control))
            entry.choice = check->isChecked() ? 1 : 0;
        else if (auto* combo = qobject_cast<QComboBox*>(control))
            entry.choice = combo->currentIndex();
        entries.push_back(std::move(entry));
    }
    // The new record starts as recordSize zero bytes.
    std::vector<uint8_t> record(ConfigFileKindAt(m_form.kind).recordSize);
    if (auto problem = TakeConfigForm(m_form, entries, m_shown, record)) {
        ShowMessage(QString::fromStdString(problem->message));
        // The control the problem names, if there is one, gets the focus, and an edit's whole text
        // is selected so the user can type over it.
        if (QWidget* control = Control(problem->control)) {
            control->setFocus();
            if (auto* edit = qobject_cast<QLineEdit*>(control))
                edit->selectAll();
        }
        return std::nullopt;
    }
    return record;
}

void CDlgBoardConfiguration::OnConfirm()
{
    // Ignored while a write or a read is pending.
    if (Waiting())
        return;
    const auto record = Take();
    if (!record)
        return;
    // The continuation runs only on acknowledgment, and only Ok mode then closes. A refusal or a
    // missing answer is shown by Tick, and the controls keep the user's values.
    StartWrite(m_form.writeCommand, *record, [this] {
        if (m_confirm == Confirm::Ok)
            accept();
    });
}

void CDlgBoardConfiguration::OnDefaults()
{
    if (Waiting())
        return;
    const uint32_t code = m_form.defaultsAction;
    // In Close mode the dialog does not wait for the board's answer at all.
    if (m_defaultsEnd == DefaultsEnd::Close) {
        // The board reads its records again after the acknowledge; the next opening shows them.
        m_device.SendDeviceAction(code);
        reject();
        return;
    }
    // The four bytes of the action code, in the host's byte order, form the payload of
    // CMD_DEVICE_ACTION.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&code);
    StartWrite(CMD_DEVICE_ACTION, std::span(bytes, sizeof code), [this] {
        // Read for this dialog, whatever the scheduler has raised or answered already.
        m_device.RequestRead(m_form.readCommand);
        // Once the answer to this read arrives, the incoming record is shown in the controls.
        m_readWait->Start(m_form.readCommand, [this] { ShowRecord(IncomingConfigRecord(m_device, m_form.kind)); });
    });
}

void CDlgBoardConfiguration::OnBrowse()
{
    std::vector<uint8_t> record(ConfigFileKindAt(m_form.kind).recordSize);
    // The controls change only when Browse returns true.
    if (m_files.Browse(this, m_prompts, record))
        ShowRecord(record);
}

void CDlgBoardConfiguration::OnSave()
{
    // Save does not check Waiting; it needs only the controls to pass Take.
    if (const auto record = Take())
        m_files.Save(this, m_prompts, *record);
}

void CDlgBoardConfiguration::StartWrite(uint8_t command, std::span<const uint8_t> bytes, std::function<void()> then)
{
    // emplace replaces any earlier request, which is why OnConfirm and OnDefaults check Waiting
    // first.
    m_write.emplace(m_device, command, bytes);
    m_afterWrite = std::move(then);
    m_timer->start();
    // The first poll runs at once, so a request that settles on its first Tick does not wait a
    // full period.
    Tick();
}

void CDlgBoardConfiguration::Tick()
{
    if (!m_write || m_write->Tick() == CWriteRequest::State::Waiting)
        return;
    m_timer->stop();
    // The request and the continuation are moved out and cleared before the continuation runs.
    // Waiting is therefore false inside it, and a continuation that starts another write is not
    // wiped afterwards.
    const CWriteRequest finished = *m_write;
    m_write.reset();
    std::function<void()> then = std::move(m_afterWrite);
    m_afterWrite = nullptr;
    if (finished.Current() == CWriteRequest::State::Acknowledged) {
        if (then)
            then();
    } else {
        ShowMessage(QString::fromStdString(finished.Text()));
    }
}

void CDlgBoardConfiguration::reject()
{
    // Stopping the timer, dropping the write and cancelling the read wait keep any continuation
    // from running after the dialog has closed.
    m_timer->stop();
    m_write.reset();
    m_readWait->Cancel();
    QDialog::reject();
}

void CDlgBoardConfiguration::ShowMessage(const QString& text) { ShowDlgMessage(this, m_prompts, text); }
