/*
 * Main window of the service tool. It stacks the ribbon and caption bar as the menu widget, keeps
 * a tabbed document area hidden until a document is open, and puts a log dock at the bottom. Seven
 * pane docks make their panes on first use. Each board kind has its own dock layout, saved with
 * saveState under a per-kind profile key and rebuilt from defaults when missing or rejected.
 * Poller notifications arrive as custom events and drive layout switches, pane refreshes and
 * clears, and combo refills. A 250 ms timer and each handled notification push a CommandState
 * snapshot to the command table. Closing saves settings and layout, then ends the cycle test and
 * the poller.
 */
#include "app/MainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ApplicationLook.h"
#include "app/AreaCommands.h"
#include "app/CaptionBar.h"
#include "app/ComboBoxDevice.h"
#include "app/NotifyEvent.h"
#include "app/OutputList.h"
#include "app/OutputWnd.h"
#include "app/RibbonBar.h"
#include "app/RibbonLayout.h"
#include "base/AppSettings.h"
#include "base/ServiceLog.h"
#include "firmware/SerialBootProcess.h"
#include "firmware/gui/FirmwareCommands.h"
#include "hwtest/CycleTest.h"
#include "hwtest/gui/CycleTestDocuments.h"
#include "links/HardwarePoller.h"
#include "panes/gui/PaneDeviceStatusMain.h"
#include "panes/gui/PaneDeviceStatusRelay.h"
#include "panes/gui/PaneDeviceStatusSensor.h"
#include "panes/gui/PaneDock.h"
#include "panes/gui/PaneInputsOutputsMain.h"
#include "panes/gui/PaneInputsOutputsRelay.h"
#include "panes/gui/PaneInputsOutputsSensor.h"
#include "panes/gui/PaneSensors.h"
#include "widgets/CommandId.h"

namespace {

// Organisation and application names of the QSettings profile that holds the look and one saved
// dock state per layout.
constexpr const char* kProfileOrganisation = "QEL";
constexpr const char* kProfileApplication = "QelOlvane";
constexpr const char* kLookKey = "ApplicationLook";

// Text for the status bar's board label. Any kind outside the four known board types reads "No
// board".
QString BoardName(int32_t kind)
{
    switch (kind) {
    case DEVICE_TYPE_RELAY: return QObject::tr("Relay PCB");
    case DEVICE_TYPE_SENSOR: return QObject::tr("Sensor PCB");
    case DEVICE_TYPE_MAIN: return QObject::tr("Main PCB");
    case DEVICE_TYPE_WIRELESS: return QObject::tr("Wireless PCB");
    default: return QObject::tr("No board");
    }
}

} // namespace

CMainFrame::CMainFrame(MainFrameContext context, int32_t startLayout)
    : m_context(std::move(context)), m_commands(new CCommandTable(this)), m_layout(startLayout)
{
    setObjectName("MainFrame");
    setWindowTitle(tr("QEL Olvane Tester"));
    setWindowIcon(CIconFactory::Icon(IconId::TestScreen));
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    // Sensors choice 1 is where every layout starts: "Show Sensors" on the sensor layout and
    // "Sensors 1A-1D" on the main one. Index 0 is always "Hide Sensors".
    m_sensorsChoice.fill(1);
    // One profile for the frame's life: what it stores while starting (the look, and on a first
    // start every default layout) reaches the disk in one write from the event loop once the
    // window is up, not in one synced file replacement per value before it.
    m_profile = new QSettings(kProfileOrganisation, kProfileApplication, this);
    // The look first: widgets made under their style and palette are not polished twice.
    ApplyLook(m_profile->value(kLookKey, ID_VIEW_APPLOOK_VS_2008).toInt());

    RegisterAreaCommands(*m_commands);
    CreateRibbon();

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName("documents");
    m_mdi->setViewMode(QMdiArea::TabbedView);
    m_mdi->setDocumentMode(true);
    m_mdi->setBackground(DocumentsBackground(m_look));
    setCentralWidget(m_mdi);
    // The document area takes room only while a document is open; the panes have it otherwise.
    m_mdi->hide();
    // The viewport's ChildAdded events are how new sub-windows are seen, so that eventFilter can
    // also watch each of them.
    m_mdi->viewport()->installEventFilter(this);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &CMainFrame::ScheduleDocumentsCheck);

    m_log = new COutputWnd(this);
    addDockWidget(Qt::BottomDockWidgetArea, m_log);
    CreatePanes();

    auto* board = new QLabel(this);
    board->setObjectName("statusBoard");
    statusBar()->addPermanentWidget(board);
    statusBar()->setSizeGripEnabled(true);

    connect(m_commands, &CCommandTable::Triggered, this, &CMainFrame::OnCommand);
    m_firmware = new CFirmwareCommands(m_context.dfu, m_context.serialBoot, this);
    m_firmware->SetPrompts({.openFile = {},
                            .showMessage = [this](const QString& text) { Ask(QMessageBox::Information, text, QMessageBox::Ok); },
                            .runSerialNumber = {}});
    // The lambda reads m_layout at each call, so the documents see the layout on screen at that
    // moment, not the start layout.
    m_documents = new CCycleTestDocuments(m_mdi, m_context.cycleTest, m_commands, [this] { return uint32_t(m_layout); }, this);
    m_documents->SetPrompts({.ask = [this](QMessageBox::Icon icon, const QString& text,
                                           QMessageBox::StandardButtons buttons) { return Ask(icon, text, buttons); },
                             .openFileName = {},
                             .saveFileName = {}});
    // Built once and kept. It holds pointers into the context and to m_calibrationChannels, which
    // the command handlers read at run time.
    m_commandContext = {.poller = m_context.poller,
                        .window = this,
                        .ask = [this](QMessageBox::Icon icon, const QString& text,
                                      QMessageBox::StandardButtons buttons) { return Ask(icon, text, buttons); },
                        .dataFolder = m_context.dataFolder,
                        .gasTables = m_context.gasTables,
                        .firmware = m_firmware,
                        .mainBoardBootLoaderStarted = m_context.mainBoardBootLoaderStarted,
                        .calibrationChannels = &m_calibrationChannels,
                        .documents = m_documents};
    connect(m_caption->DeviceCombo(), &CComboBoxDevice::PortChosen, this, [this](const std::string& name) {
        // With no poller a chosen port goes nowhere.
        if (m_context.poller)
            m_context.poller->SelectPort(name);
    });

    m_updateTimer = new QTimer(this);
    // Command enable and check states are refreshed four times a second, besides after each
    // command and each device notification.
    m_updateTimer->setInterval(250);
    connect(m_updateTimer, &QTimer::timeout, this, &CMainFrame::UpdateCommands);
    m_updateTimer->start();

    // Both combos are filled for the start layout; RefillSensorsCombo reads m_layout, which the
    // initialiser list has already set.
    RefillDeviceCombo();
    RefillSensorsCombo();
    resize(1280, 800);
    UpdateCommands();
}

CMainFrame::~CMainFrame() = default;

// ---------------------------------------------------------------------------------------------
// creation

void CMainFrame::CreateRibbon()
{
    m_ribbon = new CRibbonBar(this);
    const RibbonPlaces places = LayOutRibbon(*m_ribbon, *m_commands);
    m_setupTab = places.setupTab;
    m_calibrateTab = places.calibrateTab;

    // Index order matters: OnTabChanged treats 1 and 3, the entries naming setup, as the
    // setup-mode choices.
    m_relaysDeactCombo = places.controls.value(ID_COMBO_RELAYS_DEACT);
    m_relaysDeactCombo->setObjectName("relaysDeactCombo");
    m_relaysDeactCombo->addItems({tr("Never"), tr("Setup Mode"), tr("Calibrate Mode"), tr("Setup and Calibrate")});
    m_relaysDeactCombo->setCurrentIndex(m_relaysDeactChoice);
    // activated fires only on a user's choice, so refills and setCurrentIndex never overwrite the
    // stored choice.
    connect(m_relaysDeactCombo, &QComboBox::activated, this, [this](int choice) { m_relaysDeactChoice = choice; });
    // The combo is not driven by the command table itself, so it copies the enabled state that
    // UpdateCommands gives its action.
    connect(m_commands->Action(ID_COMBO_RELAYS_DEACT), &QAction::changed, m_relaysDeactCombo,
            [this] { m_relaysDeactCombo->setEnabled(m_commands->Action(ID_COMBO_RELAYS_DEACT)->isEnabled()); });

    m_sensorsCombo = places.controls.value(ID_COMBO_SENSORS);
    m_sensorsCombo->setObjectName("sensorsCombo");
    connect(m_sensorsCombo, &QComboBox::activated, this, &CMainFrame::OnSensorsChoice);

    m_caption = new CCaptionBar(this);
    auto* top = new QWidget(this);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_ribbon);
    column->addWidget(m_caption);
    // Ribbon and caption bar sit in one column as the menu widget, so BuildDefaultLayout measures
    // both through menuWidget().
    setMenuWidget(top);

    connect(m_ribbon, &CRibbonBar::CurrentTabChanged, this, &CMainFrame::OnTabChanged);
}

void CMainFrame::CreatePanes()
{
    // The docks exist from the start, as the saved layouts name them; each makes its pane when a
    // layout first needs it.
    auto make = [this](const QString& title, const char* name, CPaneDock::PaneMaker makePane, Qt::DockWidgetArea area) {
        auto* dock = new CPaneDock(title, QString::fromLatin1(name), std::move(makePane), this);
        addDockWidget(area, dock);
        // Hidden until a layout places it. Its pane is made only when Pane() is first called.
        dock->hide();
        return dock;
    };
    // The main and relay status panes show the running cycle test's progress.
    auto withCycleTest = [test = m_context.cycleTest](CPaneDeviceStatus* pane) {
        if (test)
            pane->SetCycleTestSource([test]() -> std::optional<CycleTestTiming> {
                if (const auto progress = test->Progress())
                    return CycleTestTiming{progress->durationMs, progress->remainingSeconds};
                return std::nullopt;
            });
        return pane;
    };
    m_statusRelay = make(tr("Relay PCB Status"), "PaneRelayStatus",
                         [withCycleTest] { return withCycleTest(new CPaneDeviceStatusRelay); }, Qt::LeftDockWidgetArea);
    m_ioRelay = make(tr("Relay PCB Inputs and Outputs"), "PaneRelayInputsOutputs",
                     [] { return new CPaneInputsOutputsRelay; }, Qt::RightDockWidgetArea);
    m_statusSensor = make(tr("Sensor PCB Status"), "PaneSensorStatus",
                          [] { return new CPaneDeviceStatusSensor; }, Qt::LeftDockWidgetArea);
    m_ioSensor = make(tr("Sensor PCB Inputs and Outputs"), "PaneSensorInputsOutputs",
                      [] { return new CPaneInputsOutputsSensor; }, Qt::RightDockWidgetArea);
    m_statusMain = make(tr("Main PCB Status"), "PaneMainStatus",
                        [withCycleTest] { return withCycleTest(new CPaneDeviceStatusMain); }, Qt::LeftDockWidgetArea);
    m_ioMain = make(tr("Main PCB Inputs and Outputs"), "PaneMainInputsOutputs",
                    [] { return new CPaneInputsOutputsMain; }, Qt::RightDockWidgetArea);
    m_sensors = make(tr("Sensors"), "PaneSensors", [this] {
        auto* sensors = new CPaneSensors;
        // Read at each page request, so the pane follows the current layout's choice. A layout
        // outside the table falls back to entry 0.
        sensors->SetPageSource([this] { return m_sensorsChoice[m_layout >= 0 && m_layout < kLayoutCount ? m_layout : 0]; });
        return sensors;
    }, Qt::RightDockWidgetArea);
}

// Slots are status, inputs and outputs, and sensors. The relay kind has no sensors dock, and any
// other kind, unknown and wireless included, has no docks. Status and inputs/outputs are therefore
// either both present or both absent.
std::array<CPaneDock*, 3> CMainFrame::Panes(int32_t kind) const
{
    switch (kind) {
    case DEVICE_TYPE_RELAY: return {m_statusRelay, m_ioRelay, nullptr};
    case DEVICE_TYPE_SENSOR: return {m_statusSensor, m_ioSensor, m_sensors};
    case DEVICE_TYPE_MAIN: return {m_statusMain, m_ioMain, m_sensors};
    default: return {nullptr, nullptr, nullptr};
    }
}

// ---------------------------------------------------------------------------------------------
// layouts

QString CMainFrame::LayoutName(int32_t kind)
{
    static const char* const kNames[kLayoutCount] = {"LAYOUT__UNKNOWN", "LAYOUT__RELAY", "LAYOUT__SENSOR", "LAYOUT__MAIN",
                                                     "LAYOUT__WIRELESS"};
    // A kind outside the table shares the unknown layout's profile key.
    return QString::fromLatin1(kNames[kind >= 0 && kind < kLayoutCount ? kind : 0]);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // A document comes as a sub-window of the document area's viewport, and goes by being
    // closed, hidden or deleted; however it is done, the area follows once the change is complete.
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Only sub-windows born in the viewport get the filter. Their Show, Hide and Close then
        // come here too.
        if (watched == m_mdi->viewport())
            if (auto* window = qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(event)->child()))
                window->installEventFilter(this);
        ScheduleDocumentsCheck();
        break;
    case QEvent::ChildRemoved:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Close: ScheduleDocumentsCheck(); break;
    default: break;
    }
    // Events are only observed, never consumed.
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::ScheduleDocumentsCheck()
{
    // Several events in one pass coalesce into one check. It is queued so it runs after the close,
    // hide or removal has taken effect.
    if (m_documentsCheckPending)
        return;
    m_documentsCheckPending = true;
    QMetaObject::invokeMethod(this, &CMainFrame::UpdateDocumentsArea, Qt::QueuedConnection);
}

void CMainFrame::HideAllPanes()
{
    for (CPaneDock* dock : {m_statusRelay, m_ioRelay, m_statusSensor, m_ioSensor, m_statusMain, m_ioMain, m_sensors})
        dock->hide();
}

namespace {

// What a dock adds around its pane: the title bar and frames.
QSize DockFrame(const CPaneDock* dock)
{
    // Difference of the two size hints, for example a dock hint of 320×240 around a pane hint of
    // 300×210 gives 20×30.
    return dock->minimumSizeHint() - dock->widget()->minimumSizeHint();
}

// The size a dock needs to show its whole pane without scrolling.
QSize Whole(CPaneDock* dock)
{
    // The pane first: until it is made, the dock has no widget for DockFrame to measure.
    const QSize pane = dock->Pane()->minimumSizeHint();
    return pane + DockFrame(dock);
}

// The log's share of the height when the panes or documents need the rest: six lines.
int LogHeight(const QWidget* window) { return window->fontMetrics().height() * 6; }

// The status pane's share of `width` beside the inputs and outputs: in proportion to what each
// needs, wide enough for the error texts where the other pane leaves room.
int StatusWidth(CPaneDock* status, CPaneDock* io, int width, int readable)
{
    // With width 1000, need 300, other 200 and readable 294: share is 600, min(294, 800) is 294,
    // and the result is 600. With width 400: share is 240, min(294, 200) is 200, and the result is
    // 300, the status pane's whole width.
    const int need = Whole(status).width();
    const int other = Whole(io).width();
    const int share = width * need / (need + other);
    return std::max({need, share, std::min(readable, width - other)});
}

} // namespace

void CMainFrame::UpdateDocumentsArea()
{
    // Cleared first, so events during the work below can schedule another check.
    m_documentsCheckPending = false;
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    const bool open = std::any_of(windows.begin(), windows.end(), [](QMdiSubWindow* w) { return !w->isHidden(); });
    // The area is already shown exactly when a document is visible, so there is nothing to do.
    if (open == !m_mdi->isHidden())
        return;
    if (open) {
        // The docks filled the window: they give the documents what they can spare. Panes
        // keep their whole size; the log keeps a few lines.
        QList<QDockWidget*> sides, rows;
        QList<int> widths, heights;
        for (QDockWidget* dock : findChildren<QDockWidget*>()) {
            if (!dock->isVisible())
                continue;
            const Qt::DockWidgetArea area = dockWidgetArea(dock);
            auto* pane = qobject_cast<CPaneDock*>(dock);
            if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) {
                sides.append(dock);
                // Side docks shrink to their minimum hint width. Pane rows keep their whole
                // height, and any other row, the log, keeps six lines.
                widths.append(dock->minimumSizeHint().width());
            } else if (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea) {
                rows.append(dock);
                heights.append(pane ? Whole(pane).height() : LogHeight(this));
            }
        }
        // Shown before the docks are sized, so the space they give up goes to the document area.
        m_mdi->show();
        if (!sides.isEmpty())
            resizeDocks(sides, widths, Qt::Horizontal);
        if (!rows.isEmpty())
            resizeDocks(rows, heights, Qt::Vertical);
    } else {
        m_mdi->hide();
    }
}

void CMainFrame::BuildDefaultLayout(int32_t kind)
{
    HideAllPanes();
    const auto [status, io, sensorsDock] = Panes(kind);
    // The sensors dock is laid out only if this kind has one and its choice is not "Hide Sensors".
    CPaneDock* sensors = sensorsDock && m_sensorsChoice[kind] != 0 ? sensorsDock : nullptr;
    // Every dock, the log included, leaves the layout, so the placement below starts from an empty
    // window.
    for (QDockWidget* dock : findChildren<QDockWidget*>())
        removeDockWidget(dock);

    // Room between the ribbon and the status bar, and what the panes need of it.
    const int separator = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    const int room = height() - menuWidget()->sizeHint().height() - statusBar()->sizeHint().height();
    const int logLines = LogHeight(this);
    const int top = std::max(status ? Whole(status).height() : 0, io ? Whole(io).height() : 0);
    // The sensors row costs its own height plus one separator.
    const int middle = sensors ? Whole(sensors).height() + separator : 0;

    if (!status && !io) {
        // Unknown and wireless boards have no panes, so the log alone fills the dock space.
        addDockWidget(Qt::BottomDockWidgetArea, m_log);
        m_log->show();
        return;
    }
    // For example, room 700, top 300, sensors 200 (middle 204), separator 4 and log 96 give 604 ≤
    // 700, so rows are used.
    if (top + middle + separator + logLines <= room) {
        // Rows: the status and the inputs and outputs side by side, the sensor tiles under them
        // across the window, and the log across the bottom with the rest of the height.
        QList<QDockWidget*> column;
        QList<int> heights;
        CPaneDock* first = status ? status : io;
        addDockWidget(Qt::TopDockWidgetArea, first);
        first->show();
        if (status && io) {
            // Puts the inputs and outputs to the right of the status.
            splitDockWidget(status, io, Qt::Horizontal);
            io->show();
            // About 42 average characters is the width asked for the status pane's error texts.
            const int left = StatusWidth(status, io, width() - separator, fontMetrics().averageCharWidth() * 42);
            resizeDocks({status, io}, {left, width() - left - separator}, Qt::Horizontal);
        }
        column << first;
        heights << top;
        addDockWidget(Qt::BottomDockWidgetArea, m_log);
        m_log->show();
        if (sensors) {
            addDockWidget(Qt::BottomDockWidgetArea, sensors);
            // Places the sensors above the log in the bottom area.
            splitDockWidget(sensors, m_log, Qt::Vertical);
            sensors->show();
            column << sensors;
            heights << Whole(sensors).height();
        }
        column << m_log;
        // With documents open they take the rest of the height; the log keeps a few lines.
        heights << (m_mdi->isHidden() ? room - top - middle - separator : logLines);
        resizeDocks(column, heights, Qt::Vertical);
        return;
    }
    // Columns, where the height is short: the status with the log under it at the left, the
    // inputs and outputs with the sensor tiles under them taking the rest of the width.
    addDockWidget(Qt::LeftDockWidgetArea, status);
    status->show();
    splitDockWidget(status, m_log, Qt::Vertical);
    m_log->show();
    addDockWidget(Qt::RightDockWidgetArea, io);
    io->show();
    if (sensors) {
        splitDockWidget(io, sensors, Qt::Vertical);
        sensors->show();
    }
    const int left = StatusWidth(status, io, width() - separator, fontMetrics().averageCharWidth() * 42);
    resizeDocks({status, io}, {left, width() - left - separator}, Qt::Horizontal);
    // The status keeps its whole height and the log below takes the rest of the room.
    resizeDocks({status, m_log}, {Whole(status).height(), room - Whole(status).height() - separator}, Qt::Vertical);
    if (sensors)
        resizeDocks({io, sensors}, {Whole(io).height(), room - Whole(io).height() - separator}, Qt::Vertical);
}

void CMainFrame::SaveLayout(int32_t kind)
{
    // The layout kind is the saveState version, so restoreState rejects a state stored under
    // another kind's number.
    m_profile->setValue(LayoutName(kind), saveState(kind));
}

// Builds and stores each kind in turn; the last kind's layout is left on screen.
void CMainFrame::BuildAndSaveDefaultLayouts()
{
    for (int32_t kind = 0; kind < kLayoutCount; ++kind) {
        BuildDefaultLayout(kind);
        SaveLayout(kind);
    }
}

void CMainFrame::ShowLayout(int32_t kind)
{
    // Set first, so Panes, the sensors combo and the command state below all use the new kind.
    m_layout = kind;
    // Made before the layout places them, so that it places them at their sizes.
    for (CPaneDock* dock : Panes(kind))
        if (dock)
            dock->Pane();
    const QByteArray state = m_profile->value(LayoutName(kind)).toByteArray();
    // No stored state, or one restoreState rejects, rebuilds this kind's default. That default is
    // not written until the next SaveLayout.
    if (state.isEmpty() || !restoreState(state, kind))
        BuildDefaultLayout(kind);
    // A saved layout never shows the panes of another board kind.
    const auto mine = Panes(kind);
    for (CPaneDock* dock : {m_statusRelay, m_ioRelay, m_statusSensor, m_ioSensor, m_statusMain, m_ioMain, m_sensors})
        if (std::find(mine.begin(), mine.end(), dock) == mine.end())
            dock->hide();
    RefillSensorsCombo();
    // The label is found by the object name given in the constructor.
    if (auto* board = findChild<QLabel*>("statusBoard"))
        board->setText(BoardName(kind));
    UpdateCommands();
}

void CMainFrame::SwitchLayout(int32_t kind)
{
    // The outgoing layout is stored under its own key before m_layout changes.
    SaveLayout(m_layout);
    HideAllPanes();
    // Taken before and put back after, so changing docks does not move or resize the frame.
    const QRect position = geometry();
    ShowLayout(kind);
    setGeometry(position);
}

void CMainFrame::RefillSensorsCombo()
{
    // No signal from the combo reaches listeners while it is cleared and refilled.
    const QSignalBlocker block(m_sensorsCombo);
    m_sensorsCombo->clear();
    m_sensorsCombo->addItem(tr("Hide Sensors"));
    if (m_layout == DEVICE_TYPE_SENSOR)
        m_sensorsCombo->addItem(tr("Show Sensors"));
    else if (m_layout == DEVICE_TYPE_MAIN)
        for (int slot = 1; slot <= 8; ++slot)
            m_sensorsCombo->addItem(QString::asprintf("Sensors %dA-%dD", slot, slot));
    const int choice = m_sensorsChoice[m_layout >= 0 && m_layout < kLayoutCount ? m_layout : 0];
    // A stored choice beyond this layout's entries shows as "Hide Sensors". Only the combo shows
    // it; the stored choice stays.
    m_sensorsCombo->setCurrentIndex(choice < m_sensorsCombo->count() ? choice : 0);
    // A layout with only "Hide Sensors" leaves the combo disabled.
    m_sensorsCombo->setEnabled(m_sensorsCombo->count() > 1);
}

void CMainFrame::OnSensorsChoice(int choice)
{
    if (m_layout < 0 || m_layout >= kLayoutCount)
        return;
    m_sensorsChoice[m_layout] = choice;
    const auto panes = Panes(m_layout);
    // The relay layout has no sensors dock; the choice is only stored.
    if (CPaneDock* sensors = panes[2]) {
        sensors->setVisible(choice != 0);
        // With no identified board the pane is shown but gets no values.
        if (choice != 0 && BoardIdentified()) {
            if (auto* pane = qobject_cast<CPaneSensors*>(sensors->Pane()))
                pane->UpdatePage(m_context.poller->Device());
            sensors->UpdateValues(m_context.poller->Device());
        }
    }
}

void CMainFrame::ApplyLook(int lookId)
{
    // An unknown id becomes a known look, and that look, not the raw id, is stored.
    m_look = KnownLook(lookId);
    m_profile->setValue(kLookKey, m_look);
    SetApplicationLook(m_look);
    // The constructor's first call comes before the document area exists.
    if (m_mdi)
        m_mdi->setBackground(DocumentsBackground(m_look));
}

// ---------------------------------------------------------------------------------------------
// commands

CommandState CMainFrame::CurrentCommandState() const
{
    CommandState s;
    s.layout = m_layout;
    // Without a poller every device field keeps its CommandState default.
    if (m_context.poller) {
        const CDevice& device = m_context.poller->Device();
        s.identified = device.Identified();
        s.serviceAccess = device.ServiceAccess();
        // Test state and error flags are read only from an identified board.
        s.testState = s.identified ? device.GetTestState() : 0;
        s.mode = m_context.poller->Mode();
        s.serialBootState = m_context.poller->LinkState();
        if (s.identified) {
            switch (device.DeviceType()) {
            case DEVICE_TYPE_MAIN: {
                const MAIN_STATUS status = device.Read(&DeviceImage::mainStatus);
                s.errorFlags = status.m_errorFlags;
                s.mainStatusFlags = status.m_statusFlags;
                break;
            }
            case DEVICE_TYPE_RELAY: s.errorFlags = device.Read(&DeviceImage::relayStatus).m_errorFlags; break;
            case DEVICE_TYPE_SENSOR: s.errorFlags = device.Read(&DeviceImage::sensorStatus).m_errorFlags; break;
            default: break;
            }
        }
    }
    const auto panes = Panes(m_layout);
    s.statusPaneVisible = panes[0] && panes[0]->isVisible();
    s.inputsOutputsPaneVisible = panes[1] && panes[1]->isVisible();
    s.logPaneVisible = m_log->isVisible();
    s.captionBarVisible = m_caption->isVisible();
    s.applicationLook = m_look;
    s.documentActive = m_documents->Active() != nullptr;
    s.cycleTestRunning = m_context.cycleTest && m_context.cycleTest->Running();
    return s;
}

void CMainFrame::UpdateCommands() { m_commands->Update(CurrentCommandState()); }

QMessageBox::StandardButton CMainFrame::Ask(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)
{
    // When set, m_prompt answers in place of the modal box.
    if (m_prompt)
        return m_prompt(icon, text, buttons);
    QMessageBox box(icon, windowTitle(), text, buttons, this);
    // exec runs a nested event loop, so notifications and timer ticks are handled while the box is
    // open.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

CMainFrame& CMainFrame::Of(const CommandContext& context)
{
    // Command handlers reach the frame through the context's window. Anything else asserts in
    // debug builds.
    auto* frame = qobject_cast<CMainFrame*>(context.window);
    Q_ASSERT(frame);
    return *frame;
}

void CMainFrame::OnCommand(int id)
{
    // When Run returns false the states are left for the timer. Otherwise they follow the command
    // at once.
    if (!m_commands->Run(id, CurrentCommandState(), m_commandContext))
        return;
    UpdateCommands();
}

void CMainFrame::TogglePane(CPaneDock* pane)
{
    if (!pane)
        return;
    pane->setVisible(!pane->isVisible());
    // A pane shown with no identified board stays without values until the next status.
    if (pane->isVisible() && BoardIdentified())
        pane->UpdateValues(m_context.poller->Device());
}

void CMainFrame::OnTabChanged(int tab)
{
    if (!m_context.poller)
        return;
    CDevice& device = m_context.poller->Device();
    // Tab indexes map to operating modes. Any tab but setup and calibrate means running.
    const uint32_t wanted = tab == m_setupTab       ? OPERATING_MODE_SETUP
                            : tab == m_calibrateTab ? OPERATING_MODE_CALIBRATE
                                                    : OPERATING_MODE_RUNNING;
    // An unidentified board counts as running, so only a setup or calibrate tab sends a mode.
    const uint32_t running = device.Identified() ? uint32_t{device.GetRunState()} : uint32_t{OPERATING_MODE_RUNNING};
    if (running == wanted)
        return;
    switch (wanted) {
    case OPERATING_MODE_SETUP: {
        int32_t choice = m_relaysDeactChoice;
        if (m_layout == DEVICE_TYPE_MAIN)
            choice = device.Read(&DeviceImage::mainConfiguration).m_relaysDeactivateMode;
        device.SendOperatingMode(SetupOperatingMode(choice == 1 || choice == 3));
        break;
    }
    case OPERATING_MODE_CALIBRATE:
        // The sensor layout sends the sensor calibration channels; every other layout sends the
        // main ones.
        device.SendOperatingMode(CalibrateOperatingMode(m_layout == DEVICE_TYPE_SENSOR ? m_calibrationChannels.Sensor()
                                                                                       : m_calibrationChannels.Main()));
        break;
    default: device.SendOperatingMode(RunningOperatingMode()); break;
    }
}

// ---------------------------------------------------------------------------------------------
// notifications

bool CMainFrame::event(QEvent* event)
{
    // Each notification is consumed here and never reaches QMainWindow.
    if (event->type() == CNotifyEvent::EventType()) {
        OnNotification(static_cast<CNotifyEvent*>(event)->Payload());
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::OnNotification(const Notification& n)
{
    switch (n.message) {
    case WM_LOG_MESSAGE: m_log->List()->AddLine(QString::fromStdString(n.text)); break;
    case WM_DEVICE_NOTIFY: OnDeviceNotify(n.wParam, n.lParam, n.text); break;
    case WM_FIRMWARE_NOTIFY:
        // Firmware notifications are dropped once closing has begun or when there is no poller.
        if (m_context.poller && !m_closing)
            m_firmware->OnNotify(n, m_context.poller->Mode());
        break;
    default: break;
    }
}

void CMainFrame::OnDeviceNotify(int64_t code, int64_t param, const std::string& text)
{
    // After closing has begun every device notification is dropped, the command refresh included.
    if (m_closing)
        return;
    switch (code) {
    case DEVICE_NOTIFY_PORT_CHANGE:
        // Whatever the new port turns out to be, the board the panes showed is no longer there.
        ClearPanes();
        RefillDeviceCombo();
        break;
    case DEVICE_NOTIFY_LIST_CHANGED: RefillDeviceCombo(); break;
    case DEVICE_NOTIFY_STATUS: OnStatus(); break;
    case DEVICE_NOTIFY_CONNECTION: OnConnection(param); break;
    case DEVICE_NOTIFY_IDENTITY: OnIdentity(); break;
    case DEVICE_NOTIFY_CLOCK_NOT_SET: OnClockNotSet(); break;
    case DEVICE_NOTIFY_CYCLE_TEST_ENDED: OnCycleTestEnded(QString::fromStdString(text)); break;
    default: break;
    }
    UpdateCommands();
}

void CMainFrame::RefillDeviceCombo()
{
    if (!m_context.poller)
        return;
    m_caption->DeviceCombo()->Refill(m_context.poller->DeviceList(), m_context.poller->ActivePort());
}

void CMainFrame::OnStatus()
{
    const auto now = std::chrono::steady_clock::now();
    // A zero time point means no refresh yet or a forced one. Otherwise a status within
    // kPaneRefreshInterval of the last refresh is skipped.
    if (m_lastPaneRefresh != std::chrono::steady_clock::time_point{} && now - m_lastPaneRefresh <= kPaneRefreshInterval)
        return;
    m_lastPaneRefresh = now;
    CDevice& device = m_context.poller->Device();
    for (CPaneDock* pane : Panes(m_layout))
        if (pane && pane->isVisible())
            pane->UpdateValues(device);
}

void CMainFrame::OnConnection(int64_t state)
{
    // A repeated state does nothing.
    if (state == m_connectionImage)
        return;
    // When the caption bar does not take the state, m_connectionImage stays unchanged, so the same
    // state is tried again next time.
    if (!m_caption->ShowConnection(state))
        return;
    m_connectionImage = state;
    if (state == CONNECTION_LOST)
        OnCommunicationLost();
    else if (state != CONNECTION_COMMUNICATING && state != CONNECTION_BOOTLOADER_COMMUNICATING)
        ClearPanes(); // no device, or one that has not answered (yet)
}

void CMainFrame::OnCommunicationLost()
{
    ClearPanes();
    OLVANE_LOG(LOG_WARNING, "Communication lost with device");
}

void CMainFrame::ClearPanes()
{
    // The panes keep the last board's place, but never its last values as if they were live.
    for (CPaneDock* pane : Panes(m_layout))
        if (pane)
            pane->ClearValues();
}

bool CMainFrame::BoardIdentified() const { return m_context.poller && m_context.poller->Device().Identified(); }

void CMainFrame::OnIdentity()
{
    CHardwarePoller& poller = *m_context.poller;
    const int32_t mode = poller.Mode();
    int32_t kind = m_layout;
    // A serial boot loader counts only once its link is communicating. Otherwise the identity is
    // taken as the board's.
    if (mode == MODE_DFU || (mode == MODE_SERIAL_BOOTLOADER && poller.LinkState() == LINK_COMMUNICATING)) {
        OLVANE_LOG(LOG_MAJOR, "Communication started with bootloader");
        // The DFU boot loader is the main board's; a card's serial boot loader tells its card
        // type by its product id (an id no card has gives the unknown board's layout).
        if (mode == MODE_DFU)
            kind = DEVICE_TYPE_MAIN;
        else if (m_context.serialBoot)
            kind = static_cast<int32_t>(m_context.serialBoot->CardType());
    } else {
        OLVANE_LOG(LOG_MAJOR, "Communication started with device");
        kind = static_cast<int32_t>(poller.Device().DeviceType());
    }
    // Any kind outside the layout table uses the unknown board's layout.
    if (kind < 0 || kind >= kLayoutCount)
        kind = DEVICE_TYPE_UNKNOWN;
    if (kind != m_layout)
        SwitchLayout(kind);
    // Panes of the now current layout are told of the connection, whether or not the layout
    // changed.
    for (CPaneDock* pane : Panes(m_layout))
        if (pane)
            pane->OnConnected(poller.Device());
}

void CMainFrame::OnClockNotSet()
{
    // Ask runs a nested event loop, so another clock notification could arrive while the question
    // is open. The flag keeps it to one question.
    if (m_clockQuestionOpen)
        return;
    m_clockQuestionOpen = true;
    const auto answer = Ask(QMessageBox::Question, tr("Real time clock is not set.") + "\n\n" + tr("Set it now?"),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    m_clockQuestionOpen = false;
    if (answer == QMessageBox::Yes && m_context.poller)
        m_context.poller->Device().SetClockNow();
}

void CMainFrame::OnCycleTestEnded(const QString& text)
{
    // "Test Stopped" is in the service log already: the test logs its own end. The panes drop
    // its progress now rather than at the next status.
    UpdateCommands();
    // Zeroing the time point bypasses OnStatus's throttle.
    m_lastPaneRefresh = {};
    if (m_context.poller)
        OnStatus();
    Ask(QMessageBox::Information, text, QMessageBox::Ok);
}

// ---------------------------------------------------------------------------------------------
// exit

void CMainFrame::EndCycleTestForExit()
{
    CCycleTest* test = m_context.cycleTest;
    if (!test)
        return;
    // The notification the test posts comes too late for a closing frame: the aborted message
    // is shown here, while the poller still ticks a relay card out of its test mode.
    if (const auto end = test->Stop(CYCLE_TEST_ABORTED))
        Ask(QMessageBox::Information, QString::fromStdString(CycleTestEndText(*end)), QMessageBox::Ok);
    // The wait is bounded by kCycleTestReleaseLimit; running out is only logged and the exit goes
    // on.
    if (!test->WaitUntilReleased(kCycleTestReleaseLimit))
        OLVANE_LOG(LOG_ERROR, "The relay card did not leave the test mode of the cycle test in time");
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A close after the first accepted one, while shutting down, is accepted at once.
    if (m_closing) {
        event->accept();
        return;
    }
    // Changed documents are offered for saving first; a Cancel keeps the program running.
    if (!m_documents->CloseAll()) {
        event->ignore();
        return;
    }
    m_closing = true;
    // Stopped so no command refresh runs during shutdown.
    m_updateTimer->stop();
    if (m_context.settings) {
        for (auto [index, value] : {std::pair{SETTING_DEVICE_TYPE, m_layout}, std::pair{SETTING_SAVED_VERSION, m_context.programVersion}})
            if (auto error = m_context.settings->WriteSetting(index, value))
                OLVANE_LOG(LOG_ERROR, "%s", error->Message().c_str());
    }
    // The layout is stored before the cycle test dialog and the poller stop below.
    SaveLayout(m_layout);
    m_profile->sync(); // on disk now, whoever holds the frame and however the process then ends
    EndCycleTestForExit();
    // A poller that does not stop in time is logged, and the window still closes.
    if (m_context.stopPoller && !m_context.stopPoller())
        OLVANE_LOG(LOG_ERROR, "Hardware poller did not stop in time");
    event->accept();
}
