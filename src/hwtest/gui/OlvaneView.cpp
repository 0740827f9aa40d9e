/*
 * Builds the cycle-test form views. The base view lays out a Test Duration group of three integer
 * edits in a column that ends in a stretch, and subclasses add their groups through AddGroup.
 * UpdateDocument reads each edit as an int32, lets the subclass add its values through
 * ReadExtraValues and stores the settings copy. StartCycleTest runs UpdateDocument, then the start
 * check, whose refused field the virtual FieldControl maps to a control, then plans and starts the
 * test. MakeOlvaneView picks the view class from the document's kind.
 */
#include "hwtest/gui/OlvaneView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <climits>

#include "base/DataExchange.h"
#include "hwtest/CycleTest.h"
#include "widgets/CommandId.h"
#include "widgets/IconFactory.h"

namespace {

QLineEdit* IntegerEdit(const char* name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    // The view's menu serves the whole form, the edit boxes included.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    // Ten digit widths, as many as INT_MAX has, plus 16 pixels.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 16);
    return edit;
}

// The data exchange of one integer control: the whole int32 range, the standard text.
CResult<int> ReadInteger(const QLineEdit* edit) { return DdxInteger(edit->text().toStdString(), INT_MIN, INT_MAX); }

} // namespace

COlvaneView::COlvaneView(COlvaneDoc& doc, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_column(new QVBoxLayout(this)), m_days(IntegerEdit("days")),
      m_hours(IntegerEdit("hours")), m_minutes(IntegerEdit("minutes"))
{
    auto* duration = new QGroupBox(tr("Test Duration"));
    duration->setObjectName("testDuration");
    auto* form = new QFormLayout(duration);
    form->addRow(tr("Days:"), m_days);
    form->addRow(tr("Hours:"), m_hours);
    form->addRow(tr("Minutes:"), m_minutes);
    AddGroup(duration);
    m_column->addStretch(1);
    // A virtual call in a base constructor runs the base version, so a subclass with more controls
    // calls ShowDocument again in its own constructor.
    ShowDocument();
}

// In the constructor the column is still empty, so the duration group goes in at 0 and the stretch
// follows it; later groups go in at count - 1.
void COlvaneView::AddGroup(QWidget* group)
{
    // Groups go above the stretch that keeps the form at the top of its window.
    m_column->insertWidget(m_column->count() - (m_column->count() > 0 ? 1 : 0), group);
}

void COlvaneView::ShowDocument()
{
    const CYCLE_TEST_SETTINGS& s = m_doc.Settings();
    m_days->setText(QString::number(s.m_days));
    m_hours->setText(QString::number(s.m_hours));
    m_minutes->setText(QString::number(s.m_minutes));
}

bool COlvaneView::UpdateDocument(const ShowMessage& showMessage)
{
    CYCLE_TEST_SETTINGS settings = m_doc.Settings();
    // Each pair binds an edit to its field in the copy; a failing edit ends the loop before
    // ReadExtraValues or SetSettings run.
    for (auto [edit, value] : {std::pair{m_days, &settings.m_days}, std::pair{m_hours, &settings.m_hours},
                               std::pair{m_minutes, &settings.m_minutes}}) {
        const CResult<int> read = ReadInteger(edit);
        if (!read) {
            showMessage(QString::fromStdString(read.Error().Text()));
            Focus(edit);
            return false;
        }
        *value = *read;
    }
    ReadExtraValues(settings);
    m_doc.SetSettings(settings);
    return true;
}

bool COlvaneView::StartCycleTest(CCycleTest& test, const ShowMessage& showMessage)
{
    if (!UpdateDocument(showMessage))
        return false;
    const CycleTestKind kind = m_doc.Kind();
    // problem names a message and the field at fault; FieldControl, being virtual, maps the relay
    // fields to the relay view's combo boxes.
    if (const auto problem = CheckCycleTestStart(kind, m_doc.Settings())) {
        showMessage(QString::fromStdString(problem->message));
        Focus(FieldControl(problem->field));
        return false;
    }
    // A test already running makes Start do nothing, without a word.
    return !test.Start(PlanCycleTest(kind, m_doc.Settings()));
}

void COlvaneView::contextMenuEvent(QContextMenuEvent* event)
{
    QLineEdit* edit = FocusedEdit();
    // With the focus outside the three edits, edit is null and every action below is disabled.
    const bool writable = edit && !edit->isReadOnly();
    // Password-style echo modes offer no Copy or Cut.
    const bool selection = edit && edit->hasSelectedText() && edit->echoMode() == QLineEdit::Normal;
    QMenu menu(this);
    const auto add = [&](const QString& text, CommandId id, bool enabled, auto run) {
        // The action keeps the edit pointer taken when the menu opened.
        QAction* action = menu.addAction(text, this, [edit, run] {
            if (edit)
                run(*edit);
        });
        action->setData(id);
        action->setEnabled(enabled);
        return action;
    };
    add(tr("Cu&t"), ID_EDIT_CUT, writable && selection, [](QLineEdit& e) { e.cut(); });
    add(tr("&Copy"), ID_EDIT_COPY, selection, [](QLineEdit& e) { e.copy(); })->setIcon(CIconFactory::Icon(IconId::Copy));
    add(tr("&Paste"), ID_EDIT_PASTE, writable && !QApplication::clipboard()->text().isEmpty(),
        [](QLineEdit& e) { e.paste(); });
    menu.addSeparator();
    // Disabled when the text is empty or already all selected: "12" with "1" selected enables it,
    // with "12" selected it does not.
    add(tr("Select &All"), ID_EDIT_SELECT_ALL,
        edit && !edit->text().isEmpty() && edit->selectedText().size() < edit->text().size(),
        [](QLineEdit& e) { e.selectAll(); });
    menu.exec(event->globalPos());
}

QLineEdit* COlvaneView::FocusedEdit() const
{
    // focusWidget gives the child that has, or last had, the focus; a combo box there matches none
    // of the three, so the menu then acts on nothing.
    QWidget* focused = focusWidget();
    for (QLineEdit* edit : {m_days, m_hours, m_minutes})
        if (edit == focused)
            return edit;
    return nullptr;
}

QWidget* COlvaneView::FieldControl(CycleTestField field) const
{
    switch (field) {
    case CycleTestField::Hours: return m_hours;
    case CycleTestField::Minutes: return m_minutes;
    // Any other field, the relay fields in the base views included, falls back to the days edit.
    default: return m_days;
    }
}

void COlvaneView::Focus(QWidget* control)
{
    control->setFocus(Qt::OtherFocusReason);
    // Only an edit box has its text selected; a combo box just takes the focus.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
}

// ---------------------------------------------------------------------------------------------

COlvaneRelayView::COlvaneRelayView(COlvaneDoc& doc, QWidget* parent)
    : COlvaneView(doc, parent), m_changeRate(new QComboBox), m_relayOrder(new QComboBox),
      m_relaysToChange(new QGroupBox(tr("Relays To Change")))
{
    m_changeRate->setObjectName("changeRate");
    // Items go in list order, so a settings index is a position in RelayChangeRates or
    // RelayOrders.
    for (const RelayChangeRate& rate : RelayChangeRates())
        m_changeRate->addItem(tr(rate.text));
    m_relayOrder->setObjectName("relayOrder");
    for (const char* order : RelayOrders())
        m_relayOrder->addItem(tr(order));

    auto* relayTest = new QGroupBox(tr("Relay Test"));
    relayTest->setObjectName("relayTest");
    auto* form = new QFormLayout(relayTest);
    form->addRow(tr("Relay Change Rate:"), m_changeRate);
    form->addRow(tr("Relay Order:"), m_relayOrder);
    AddGroup(relayTest);

    m_relaysToChange->setObjectName("relaysToChange");
    auto* grid = new QGridLayout(m_relaysToChange);
    for (int relay = 0; relay < 8; ++relay)
        grid->addWidget(new QCheckBox(tr("Relay %1").arg(relay + 1)), relay % 4, relay / 4);
    AddGroup(m_relaysToChange);
    m_relaysToChange->hide();
    // Called again here because the base constructor's call could not reach this override.
    ShowDocument();
}

void COlvaneRelayView::ShowDocument()
{
    COlvaneView::ShowDocument();
    // An index no choice has (a file from elsewhere) shows no choice.
    m_changeRate->setCurrentIndex(Document().Settings().m_changeRate);
    m_relayOrder->setCurrentIndex(Document().Settings().m_relayOrder);
}

void COlvaneRelayView::ReadExtraValues(CYCLE_TEST_SETTINGS& settings) const
{
    // A combo that shows no choice keeps the document's value: nothing was chosen.
    if (m_changeRate->currentIndex() >= 0)
        settings.m_changeRate = m_changeRate->currentIndex();
    if (m_relayOrder->currentIndex() >= 0)
        settings.m_relayOrder = m_relayOrder->currentIndex();
}

QWidget* COlvaneRelayView::FieldControl(CycleTestField field) const
{
    switch (field) {
    case CycleTestField::ChangeRate: return m_changeRate;
    case CycleTestField::RelayOrder: return m_relayOrder;
    default: return COlvaneView::FieldControl(field);
    }
}

COlvaneView* MakeOlvaneView(COlvaneDoc& doc, QWidget* parent)
{
    // A kind outside the four cases returns nullptr.
    switch (doc.Kind()) {
    case CycleTestKind::Main: return new COlvaneMainView(doc, parent);
    case CycleTestKind::Relay: return new COlvaneRelayView(doc, parent);
    case CycleTestKind::Sensor: return new COlvaneSensorView(doc, parent);
    case CycleTestKind::Wireless: return new COlvaneWirelessView(doc, parent);
    }
    return nullptr;
}
