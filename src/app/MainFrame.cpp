#include "app/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cstring>

#include "app/CaptionBar.h"
#include "app/ComboBoxDevice.h"
#include "app/CommandTable.h"
#include "app/ModbusViewWiring.h"
#include "app/NotifyEvent.h"
#include "app/OutputList.h"
#include "app/OutputWnd.h"
#include "app/RibbonBar.h"
#include "app/RibbonGroup.h"
#include "base/AppSettings.h"
#include "base/ServiceLog.h"
#include "clock/gui/DlgSetDateTime.h"
#include "firmware/gui/FirmwareCommands.h"
#include "links/HardwarePoller.h"
#include "modbus/gui/DlgModbusView.h"
#include "panes/gui/DlgDeviceInformation.h"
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

constexpr const char* kProfileOrganisation = "QEL";
constexpr const char* kProfileApplication = "QelOlvane";
constexpr const char* kLookKey = "ApplicationLook";

const QString kResetText = QStringLiteral("Press and release the black \"Reset\" button.");
const QString kBootText = QStringLiteral("Power down Olvane. Press and hold BOOT0 button while powering up Olvane.");

QSettings Profile() { return QSettings(kProfileOrganisation, kProfileApplication); }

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

// The LCD screen request of CMD_MAIN_TEST (code 17): a box and the screen to show.
MAIN_TEST_COMMAND LcdScreenRequest(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint8_t screen)
{
    MAIN_TEST_COMMAND request{};
    request.m_bytes[0] = 17;
    const uint16_t box[] = {left, top, width, height};
    for (int i = 0; i < 4; ++i) {
        request.m_bytes[16 + 2 * i] = static_cast<uint8_t>(box[i] & 0xff);
        request.m_bytes[17 + 2 * i] = static_cast<uint8_t>(box[i] >> 8);
    }
    request.m_bytes[26] = screen == 3 ? 255 : 0;
    request.m_bytes[27] = screen;
    return request;
}

} // namespace

CMainFrame::CMainFrame(MainFrameContext context, int32_t startLayout)
    : m_context(std::move(context)), m_commands(new CCommandTable(this)), m_layout(startLayout)
{
    setObjectName("MainFrame");
    setWindowTitle(tr("QEL Olvane Tester"));
    setWindowIcon(CIconFactory::Icon(IconId::TestScreen));
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    m_sensorsChoice.fill(1);
    m_calibrationChannelsMain.fill(true);

    CreateRibbon();

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName("documents");
    m_mdi->setViewMode(QMdiArea::TabbedView);
    m_mdi->setDocumentMode(true);
    m_mdi->setBackground(palette().color(QPalette::Window).darker(106));
    setCentralWidget(m_mdi);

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
    connect(m_caption->DeviceCombo(), &CComboBoxDevice::PortChosen, this, [this](const std::string& name) {
        if (m_context.poller)
            m_context.poller->SelectPort(name);
    });

    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(250);
    connect(m_updateTimer, &QTimer::timeout, this, &CMainFrame::UpdateCommands);
    m_updateTimer->start();

    m_look = Profile().value(kLookKey, ID_VIEW_APPLOOK_VS_2008).toInt();
    ApplyLook(m_look);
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
    auto a = [this](int id) { return m_commands->Action(id); };

    QMenu* file = m_ribbon->ApplicationMenu();
    for (int id : {ID_FILE_NEW_MAIN_TEST, ID_FILE_NEW_RELAY_TEST, ID_FILE_NEW_SENSOR_TEST, ID_FILE_OPEN})
        file->addAction(a(id));
    file->addSeparator();
    file->addAction(a(ID_BUTTON_MANUAL));
    file->addAction(a(ID_APP_ABOUT));
    file->addSeparator();
    file->addAction(a(ID_APP_EXIT));

    const int home = m_ribbon->AddTab(tr("Home"));
    CRibbonGroup* g = m_ribbon->AddGroup(home, tr("Device"));
    g->AddLarge(a(ID_BUTTON_DEVICE_INFO));
    g->AddLarge(a(ID_BUTTON_SET_DATE_TIME));
    g = m_ribbon->AddGroup(home, tr("Board"));
    g->AddLarge(a(ID_BUTTON_REBOOT));
    g->AddSmall(a(ID_BUTTON_HANG_DEVICE));
    g->AddSmall(a(ID_BUTTON_POWER_DOWN));
    g->AddSmall(a(ID_BUTTON_SET_LOW_POWER));
    g = m_ribbon->AddGroup(home, tr("Alarms"));
    g->AddLarge(a(ID_BUTTON_CLEAR_ERRORS));
    g->AddLarge(a(ID_BUTTON_RESET_ALARMS));
    g = m_ribbon->AddGroup(home, tr("Cycle Tests"));
    g->AddSmall(a(ID_FILE_NEW_MAIN_TEST));
    g->AddSmall(a(ID_FILE_NEW_RELAY_TEST));
    g->AddSmall(a(ID_FILE_NEW_SENSOR_TEST));
    g->AddLarge(a(ID_FILE_OPEN));
    g = m_ribbon->AddGroup(home, tr("Help"));
    g->AddLarge(a(ID_BUTTON_MANUAL));
    g->AddLarge(a(ID_APP_ABOUT));

    m_setupTab = m_ribbon->AddTab(tr("Setup"));
    g = m_ribbon->AddGroup(m_setupTab, tr("Configuration"));
    g->AddLarge(a(ID_BUTTON_CONFIGURE));
    g->AddLarge(a(ID_BUTTON_HARDWARE_SETTINGS));
    g->AddLarge(a(ID_BUTTON_CHANNEL_SETTINGS));
    g = m_ribbon->AddGroup(m_setupTab, tr("Setup Mode"));
    m_relaysDeactCombo = new QComboBox;
    m_relaysDeactCombo->setObjectName("relaysDeactCombo");
    m_relaysDeactCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_relaysDeactCombo->addItems({tr("Never"), tr("Setup Mode"), tr("Calibrate Mode"), tr("Setup and Calibrate")});
    m_relaysDeactCombo->setCurrentIndex(m_relaysDeactChoice);
    m_relaysDeactCombo->setToolTip(a(ID_COMBO_RELAYS_DEACT)->toolTip());
    g->AddControl(tr("Relays Deact:"), m_relaysDeactCombo);
    connect(m_relaysDeactCombo, &QComboBox::activated, this, [this](int choice) { m_relaysDeactChoice = choice; });
    connect(a(ID_COMBO_RELAYS_DEACT), &QAction::changed, m_relaysDeactCombo,
            [this] { m_relaysDeactCombo->setEnabled(m_commands->Action(ID_COMBO_RELAYS_DEACT)->isEnabled()); });
    g = m_ribbon->AddGroup(m_setupTab, tr("Factory"));
    g->AddLarge(a(ID_BUTTON_REINITIALIZE));
    g->AddLarge(a(ID_BUTTON_RESET_PASSWORD));

    m_calibrateTab = m_ribbon->AddTab(tr("Calibrate"));
    g = m_ribbon->AddGroup(m_calibrateTab, tr("Channels"));
    g->AddLarge(a(ID_BUTTON_CALIBRATE_CHANNEL_SELECTION));
    g->AddLarge(a(ID_BUTTON_SENSOR_CALIBRATE));
    g = m_ribbon->AddGroup(m_calibrateTab, tr("Gas"));
    g->AddLarge(a(ID_BUTTON_CALIBRATE_FRESH_AIR));
    g->AddLarge(a(ID_BUTTON_CALIBRATE_GAS));
    g = m_ribbon->AddGroup(m_calibrateTab, tr("4-20 mA"));
    g->AddLarge(a(ID_BUTTON_CALIBRATE_420_INPUT));
    g->AddLarge(a(ID_BUTTON_CALIBRATE_420_OUTPUT));

    const int tests = m_ribbon->AddTab(tr("Test"));
    g = m_ribbon->AddGroup(tests, tr("Outputs"));
    g->AddSmall(a(ID_SET_LEDS));
    g->AddSmall(a(ID_SET_RELAYS));
    g->AddSmall(a(ID_BUTTON_TEST_MCU_PINS));
    g = m_ribbon->AddGroup(tests, tr("Board"));
    g->AddLarge(a(ID_BUTTON_TEST_PERIPHERALS));
    g->AddSmall(a(ID_BUTTON_TEST_MEMORY));
    g->AddSmall(a(ID_BUTTON_TEST_CARD_SLOTS));
    g->AddSmall(a(ID_BUTTON_LEL_CURRENT));
    g = m_ribbon->AddGroup(tests, tr("Communication"));
    g->AddLarge(a(ID_VIEW_MODBUS_OUTPUT));
    g->AddSmall(a(ID_BUTTON_TEST_MODBUS));
    g->AddSmall(a(ID_ETHERNET_TEST));
    g = m_ribbon->AddGroup(tests, tr("Storage"));
    g->AddSmall(a(ID_BUTTON_TEST_SDCARD));
    g->AddSmall(a(ID_BUTTON_TEST_USB_FLASH_DRIVE));
    g->AddSmall(a(ID_BUTTON_SAVE_LOGS_TO_FLASH_DRIVE));
    g = m_ribbon->AddGroup(tests, tr("Display"));
    g->AddSmall(a(ID_BUTTON_CALIBRATE_TOUCH_SCREEN));
    g->AddSmall(a(ID_BUTTON_LCD_TEST_SCREEN));

    const int firmware = m_ribbon->AddTab(tr("Firmware"));
    g = m_ribbon->AddGroup(firmware, tr("Boot Loader"));
    g->AddLarge(a(ID_BUTTON_BOOTLOADER_START));
    g->AddLarge(a(ID_BUTTON_FIRMWARE_START));
    g = m_ribbon->AddGroup(firmware, tr("Firmware"));
    g->AddLarge(a(ID_BUTTON_FIRMWARE_DOWNLOAD));
    g->AddLarge(a(ID_BUTTON_FIRMWARE_READ));
    g->AddLarge(a(ID_BUTTON_FIRMWARE_ERASE));
    g = m_ribbon->AddGroup(firmware, tr("PCB"));
    g->AddLarge(a(ID_BUTTON_DFU_DEVICE_MAP));
    g->AddLarge(a(ID_BUTTON_SET_SERIAL_NUMBER));

    const int view = m_ribbon->AddTab(tr("View"));
    g = m_ribbon->AddGroup(view, tr("Panes"));
    g->AddSmall(a(ID_VIEW_DEVICE_STATUS));
    g->AddSmall(a(ID_VIEW_INPUTS_OUTPUTS));
    g->AddSmall(a(ID_VIEW_LOG));
    m_sensorsCombo = new QComboBox;
    m_sensorsCombo->setObjectName("sensorsCombo");
    m_sensorsCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_sensorsCombo->setToolTip(a(ID_COMBO_SENSORS)->toolTip());
    g->AddControl(tr("Sensors:"), m_sensorsCombo);
    connect(m_sensorsCombo, &QComboBox::activated, this, &CMainFrame::OnSensorsChoice);
    g = m_ribbon->AddGroup(view, tr("Window"));
    g->AddLarge(a(ID_BUTTON_WINDOW_RESET_LAYOUT));
    g->AddSmall(a(ID_VIEW_CAPTION_BAR));
    g->AddSmall(a(ID_WINDOW_MANAGER));
    g = m_ribbon->AddGroup(view, tr("Style"));
    g->AddSmall(a(ID_VIEW_APPLOOK_SYSTEM));
    g->AddSmall(a(ID_VIEW_APPLOOK_VS_2008));
    g->AddSmall(a(ID_VIEW_APPLOOK_DARK));

    m_caption = new CCaptionBar(this);
    auto* top = new QWidget(this);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_ribbon);
    column->addWidget(m_caption);
    setMenuWidget(top);

    connect(m_ribbon, &CRibbonBar::CurrentTabChanged, this, &CMainFrame::OnTabChanged);
}

void CMainFrame::CreatePanes()
{
    auto make = [this](const QString& title, const char* name, CPaneDialogEx* pane, Qt::DockWidgetArea area) {
        auto* dock = new CPaneDock(title, QString::fromLatin1(name), this);
        dock->SetPane(pane);
        pane->InitPane();
        addDockWidget(area, dock);
        dock->hide();
        return dock;
    };
    m_statusRelay = make(tr("Relay PCB Status"), "PaneRelayStatus", new CPaneDeviceStatusRelay, Qt::LeftDockWidgetArea);
    m_ioRelay = make(tr("Relay PCB Inputs and Outputs"), "PaneRelayInputsOutputs", new CPaneInputsOutputsRelay, Qt::RightDockWidgetArea);
    m_statusSensor = make(tr("Sensor PCB Status"), "PaneSensorStatus", new CPaneDeviceStatusSensor, Qt::LeftDockWidgetArea);
    m_ioSensor = make(tr("Sensor PCB Inputs and Outputs"), "PaneSensorInputsOutputs", new CPaneInputsOutputsSensor, Qt::RightDockWidgetArea);
    m_statusMain = make(tr("Main PCB Status"), "PaneMainStatus", new CPaneDeviceStatusMain, Qt::LeftDockWidgetArea);
    m_ioMain = make(tr("Main PCB Inputs and Outputs"), "PaneMainInputsOutputs", new CPaneInputsOutputsMain, Qt::RightDockWidgetArea);
    auto* sensors = new CPaneSensors;
    sensors->SetPageSource([this] { return m_sensorsChoice[m_layout >= 0 && m_layout < kLayoutCount ? m_layout : 0]; });
    m_sensors = make(tr("Sensors"), "PaneSensors", sensors, Qt::RightDockWidgetArea);
}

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
    return QString::fromLatin1(kNames[kind >= 0 && kind < kLayoutCount ? kind : 0]);
}

void CMainFrame::HideAllPanes()
{
    for (CPaneDock* dock : {m_statusRelay, m_ioRelay, m_statusSensor, m_ioSensor, m_statusMain, m_ioMain, m_sensors})
        dock->hide();
}

void CMainFrame::BuildDefaultLayout(int32_t kind)
{
    HideAllPanes();
    const auto [status, io, sensors] = Panes(kind);
    removeDockWidget(m_log);
    addDockWidget(Qt::BottomDockWidgetArea, m_log);
    m_log->show();
    if (status) {
        removeDockWidget(status);
        addDockWidget(Qt::LeftDockWidgetArea, status);
        status->show();
    }
    if (io) {
        removeDockWidget(io);
        addDockWidget(Qt::RightDockWidgetArea, io);
        io->show();
    }
    if (sensors) {
        // The four sensor tiles need the frame's width: above the log.
        removeDockWidget(sensors);
        addDockWidget(Qt::BottomDockWidgetArea, sensors);
        splitDockWidget(sensors, m_log, Qt::Vertical);
        sensors->setVisible(m_sensorsChoice[kind] != 0);
    }
    QList<QDockWidget*> sides;
    QList<int> widths;
    for (CPaneDock* dock : {status, io})
        if (dock) {
            sides.append(dock);
            widths.append(std::max(fontMetrics().averageCharWidth() * 42, dock->Pane()->sizeHint().width() + 24));
        }
    if (!sides.isEmpty())
        resizeDocks(sides, widths, Qt::Horizontal);
    resizeDocks({m_log}, {fontMetrics().height() * 9}, Qt::Vertical);
    if (sensors && sensors->isVisible())
        resizeDocks({sensors}, {sensors->Pane()->sizeHint().height() + 24}, Qt::Vertical);
}

void CMainFrame::SaveLayout(int32_t kind)
{
    QSettings profile = Profile();
    profile.setValue(LayoutName(kind), saveState(kind));
}

void CMainFrame::BuildAndSaveDefaultLayouts()
{
    for (int32_t kind = 0; kind < kLayoutCount; ++kind) {
        BuildDefaultLayout(kind);
        SaveLayout(kind);
    }
}

void CMainFrame::ShowLayout(int32_t kind)
{
    m_layout = kind;
    const QByteArray state = Profile().value(LayoutName(kind)).toByteArray();
    if (state.isEmpty() || !restoreState(state, kind))
        BuildDefaultLayout(kind);
    // A saved layout never shows the panes of another board kind.
    const auto mine = Panes(kind);
    for (CPaneDock* dock : {m_statusRelay, m_ioRelay, m_statusSensor, m_ioSensor, m_statusMain, m_ioMain, m_sensors})
        if (std::find(mine.begin(), mine.end(), dock) == mine.end())
            dock->hide();
    RefillSensorsCombo();
    if (auto* board = findChild<QLabel*>("statusBoard"))
        board->setText(BoardName(kind));
    UpdateCommands();
}

void CMainFrame::SwitchLayout(int32_t kind)
{
    SaveLayout(m_layout);
    HideAllPanes();
    const QRect position = geometry();
    ShowLayout(kind);
    setGeometry(position);
}

void CMainFrame::RefillSensorsCombo()
{
    const QSignalBlocker block(m_sensorsCombo);
    m_sensorsCombo->clear();
    m_sensorsCombo->addItem(tr("Hide Sensors"));
    if (m_layout == DEVICE_TYPE_SENSOR)
        m_sensorsCombo->addItem(tr("Show Sensors"));
    else if (m_layout == DEVICE_TYPE_MAIN)
        for (int slot = 1; slot <= 8; ++slot)
            m_sensorsCombo->addItem(QString::asprintf("Sensors %dA-%dD", slot, slot));
    const int choice = m_sensorsChoice[m_layout >= 0 && m_layout < kLayoutCount ? m_layout : 0];
    m_sensorsCombo->setCurrentIndex(choice < m_sensorsCombo->count() ? choice : 0);
    m_sensorsCombo->setEnabled(m_sensorsCombo->count() > 1);
}

void CMainFrame::OnSensorsChoice(int choice)
{
    if (m_layout < 0 || m_layout >= kLayoutCount)
        return;
    m_sensorsChoice[m_layout] = choice;
    const auto panes = Panes(m_layout);
    if (CPaneDock* sensors = panes[2]) {
        sensors->setVisible(choice != 0);
        if (choice != 0 && m_context.poller) {
            if (auto* pane = qobject_cast<CPaneSensors*>(sensors->Pane()))
                pane->UpdatePage(m_context.poller->Device());
            sensors->Refresh(m_context.poller->Device());
        }
    }
}

void CMainFrame::ApplyLook(int lookId)
{
    if (lookId < ID_VIEW_APPLOOK_FIRST || lookId > ID_VIEW_APPLOOK_LAST)
        lookId = ID_VIEW_APPLOOK_VS_2008;
    if (lookId != ID_VIEW_APPLOOK_SYSTEM && lookId != ID_VIEW_APPLOOK_VS_2008 && lookId != ID_VIEW_APPLOOK_DARK)
        lookId = ID_VIEW_APPLOOK_VS_2008;
    m_look = lookId;
    Profile().setValue(kLookKey, lookId);
    if (lookId == ID_VIEW_APPLOOK_SYSTEM) {
        QApplication::setPalette(QApplication::style()->standardPalette());
    } else {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QPalette p = QApplication::style()->standardPalette();
        if (lookId == ID_VIEW_APPLOOK_DARK) {
            p.setColor(QPalette::Window, QColor(0x2b, 0x2f, 0x36));
            p.setColor(QPalette::WindowText, QColor(0xe6, 0xe8, 0xeb));
            p.setColor(QPalette::Base, QColor(0x22, 0x25, 0x2b));
            p.setColor(QPalette::AlternateBase, QColor(0x2b, 0x2f, 0x36));
            p.setColor(QPalette::Text, QColor(0xe6, 0xe8, 0xeb));
            p.setColor(QPalette::Button, QColor(0x33, 0x38, 0x40));
            p.setColor(QPalette::ButtonText, QColor(0xe6, 0xe8, 0xeb));
            p.setColor(QPalette::Mid, QColor(0x4a, 0x50, 0x5a));
            p.setColor(QPalette::Midlight, QColor(0x3d, 0x43, 0x4c));
            p.setColor(QPalette::Dark, QColor(0x1c, 0x1f, 0x24));
            p.setColor(QPalette::ToolTipBase, QColor(0x33, 0x38, 0x40));
            p.setColor(QPalette::ToolTipText, QColor(0xe6, 0xe8, 0xeb));
            p.setColor(QPalette::PlaceholderText, QColor(0x9a, 0xa3, 0xad));
            p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7a, 0x80, 0x88));
            p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7a, 0x80, 0x88));
            p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7a, 0x80, 0x88));
        } else {
            p.setColor(QPalette::Window, QColor(0xf3, 0xf4, 0xf6));
            p.setColor(QPalette::Base, Qt::white);
            p.setColor(QPalette::Midlight, QColor(0xe4, 0xe9, 0xf0));
            p.setColor(QPalette::Mid, QColor(0xc6, 0xcc, 0xd4));
            p.setColor(QPalette::PlaceholderText, QColor(0x6b, 0x72, 0x7c));
        }
        p.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd0));
        p.setColor(QPalette::HighlightedText, Qt::white);
        QApplication::setPalette(p);
    }
    if (m_mdi)
        m_mdi->setBackground(QApplication::palette().color(QPalette::Window).darker(lookId == ID_VIEW_APPLOOK_DARK ? 125 : 106));
}

// ---------------------------------------------------------------------------------------------
// commands

CommandState CMainFrame::CurrentCommandState() const
{
    CommandState s;
    s.layout = m_layout;
    if (m_context.poller) {
        const CDevice& device = m_context.poller->Device();
        s.identified = device.Identified();
        s.serviceAccess = device.ServiceAccess();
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
    return s;
}

void CMainFrame::UpdateCommands() { m_commands->Update(CurrentCommandState()); }

QMessageBox::StandardButton CMainFrame::Ask(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)
{
    if (m_prompt)
        return m_prompt(icon, text, buttons);
    QMessageBox box(icon, windowTitle(), text, buttons, this);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void CMainFrame::OnCommand(int id)
{
    CDevice* device = m_context.poller ? &m_context.poller->Device() : nullptr;
    const CommandInfo* info = m_commands->Info(id);
    // The enabling rule is checked again here: a shortcut or a stale button must not act.
    if (!info || !info->available || !CommandEnabled(id, CurrentCommandState()))
        return;
    switch (id) {
    case ID_BUTTON_HANG_DEVICE: device->SendDeviceAction(DEVICE_ACTION_HANG); break;
    case ID_BUTTON_REBOOT: device->SendDeviceAction(DEVICE_ACTION_REBOOT); break;
    case ID_BUTTON_POWER_DOWN: device->SendDeviceAction(DEVICE_ACTION_POWER_DOWN); break;
    case ID_BUTTON_SET_DATE_TIME: {
        CDlgSetDateTime dialog(*device, m_context.dataFolder, this);
        dialog.exec();
        break;
    }
    case ID_VIEW_MODBUS_OUTPUT: {
        CDlgModbusView dialog(MakeModbusViewContext(m_context.poller, m_context.dataFolder, m_context.simulator), this);
        dialog.exec();
        break;
    }
    case ID_BUTTON_DEVICE_INFO: {
        CDlgDeviceInformation dialog(*device, this);
        dialog.exec();
        break;
    }
    case ID_BUTTON_REINITIALIZE: ReinitializeDevice(); break;
    case ID_BUTTON_RESET_PASSWORD: ResetPassword(); break;
    case ID_BUTTON_CLEAR_ERRORS: device->SendAlarmAction(ALARM_ACTION_CLEAR_ERRORS); break;
    case ID_BUTTON_RESET_ALARMS: device->SendAlarmAction(ALARM_ACTION_RESET_ALARMS); break;
    case ID_BUTTON_SET_LOW_POWER: device->SendOperatingMode(LowPowerOperatingMode()); break;
    case ID_BUTTON_LCD_TEST_SCREEN: ToggleTestScreen(); break;
    case ID_BUTTON_BOOTLOADER_START: StartBootLoader(); break;
    case ID_BUTTON_FIRMWARE_START: StartFirmware(); break;
    case ID_BUTTON_FIRMWARE_DOWNLOAD:
    case ID_BUTTON_FIRMWARE_ERASE:
    case ID_BUTTON_FIRMWARE_READ:
    case ID_BUTTON_DFU_DEVICE_MAP:
    case ID_BUTTON_SET_SERIAL_NUMBER: m_firmware->Run(id, m_context.poller->Mode()); break;
    case ID_VIEW_DEVICE_STATUS: TogglePane(Panes(m_layout)[0]); break;
    case ID_VIEW_INPUTS_OUTPUTS: TogglePane(Panes(m_layout)[1]); break;
    case ID_VIEW_LOG: m_log->setVisible(!m_log->isVisible()); break;
    case ID_VIEW_CAPTION_BAR: m_caption->setVisible(!m_caption->isVisible()); break;
    case ID_BUTTON_WINDOW_RESET_LAYOUT: BuildDefaultLayout(m_layout); break;
    case ID_BUTTON_MANUAL: QDesktopServices::openUrl(QUrl::fromLocalFile(m_context.manualPath)); break;
    case ID_APP_ABOUT:
        if (m_context.showAbout)
            m_context.showAbout();
        break;
    case ID_APP_EXIT: close(); break;
    default:
        if (id >= ID_VIEW_APPLOOK_FIRST && id <= ID_VIEW_APPLOOK_LAST)
            ApplyLook(id);
        break;
    }
    UpdateCommands();
}

void CMainFrame::TogglePane(CPaneDock* pane)
{
    if (!pane)
        return;
    pane->setVisible(!pane->isVisible());
    if (pane->isVisible() && m_context.poller)
        pane->Refresh(m_context.poller->Device());
}

void CMainFrame::ReinitializeDevice()
{
    if (Ask(QMessageBox::Question, tr("Reinitialize will reset the device to factory defaults. Do you want to continue?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) != QMessageBox::Yes)
        return;
    const auto answer = Ask(QMessageBox::Question, tr("Do you also want to change settings to factory defaults?"),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes)
        m_context.poller->Device().SendDeviceAction(DEVICE_ACTION_REINITIALIZE_ALL);
    else if (answer == QMessageBox::No)
        m_context.poller->Device().SendDeviceAction(DEVICE_ACTION_REINITIALIZE_KEEP_SETTINGS);
}

void CMainFrame::ResetPassword()
{
    // The factory password is never shown: anyone who can see the screen could use it.
    if (Ask(QMessageBox::Question, tr("Reset the device password to its factory default?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) == QMessageBox::Yes)
        m_context.poller->Device().SendDeviceAction(DEVICE_ACTION_RESET_PASSWORD);
}

void CMainFrame::ToggleTestScreen()
{
    CDevice& device = m_context.poller->Device();
    const bool showing = (device.Read(&DeviceImage::mainStatus).m_statusFlags & STATUS_FLAG_TEST_SCREEN) != 0;
    device.Write(CMD_MAIN_TEST, LcdScreenRequest(10, 10, 20, 20, showing ? 1 : 2));
}

void CMainFrame::StartBootLoader()
{
    CHardwarePoller& poller = *m_context.poller;
    switch (poller.Mode()) {
    case MODE_SERIAL_DEVICE:
        poller.SetBootLoaderWanted(true);
        poller.SelectPort(poller.ActivePort());
        Ask(QMessageBox::Information, kResetText, QMessageBox::Ok);
        break;
    case MODE_SERIAL_BOOTLOADER: Ask(QMessageBox::Information, kResetText, QMessageBox::Ok); break;
    case MODE_HID_DEVICE:
        Ask(QMessageBox::Information, kBootText, QMessageBox::Ok);
        if (m_context.mainBoardBootLoaderStarted)
            m_context.mainBoardBootLoaderStarted();
        break;
    default: Ask(QMessageBox::Information, tr("No device connected.") + "\n\n" + kBootText, QMessageBox::Ok); break;
    }
}

void CMainFrame::StartFirmware()
{
    CHardwarePoller& poller = *m_context.poller;
    switch (poller.Mode()) {
    case MODE_SERIAL_BOOTLOADER:
        poller.SetBootLoaderWanted(false);
        poller.SelectPort(poller.ActivePort());
        Ask(QMessageBox::Information, kResetText, QMessageBox::Ok);
        break;
    case MODE_DFU:
        Ask(QMessageBox::Information, tr("Power down Olvane. Make sure BOOT0 button is not pressed while powering up Olvane."),
            QMessageBox::Ok);
        break;
    default: Ask(QMessageBox::Information, kResetText, QMessageBox::Ok); break;
    }
}

void CMainFrame::OnTabChanged(int tab)
{
    if (!m_context.poller)
        return;
    CDevice& device = m_context.poller->Device();
    const uint32_t wanted = tab == m_setupTab       ? OPERATING_MODE_SETUP
                            : tab == m_calibrateTab ? OPERATING_MODE_CALIBRATE
                                                    : OPERATING_MODE_RUNNING;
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
        if (m_layout == DEVICE_TYPE_SENSOR)
            device.SendOperatingMode(CalibrateOperatingMode(m_calibrationChannelsSensor));
        else
            device.SendOperatingMode(CalibrateOperatingMode(m_calibrationChannelsMain));
        break;
    default: device.SendOperatingMode(RunningOperatingMode()); break;
    }
}

// ---------------------------------------------------------------------------------------------
// notifications

bool CMainFrame::event(QEvent* event)
{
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
    case WM_DEVICE_NOTIFY: OnDeviceNotify(n.wParam, n.lParam); break;
    case WM_FIRMWARE_NOTIFY:
        if (m_context.poller && !m_closing)
            m_firmware->OnNotify(n, m_context.poller->Mode());
        break;
    default: break;
    }
}

void CMainFrame::OnDeviceNotify(int64_t code, int64_t param)
{
    if (m_closing)
        return;
    switch (code) {
    case DEVICE_NOTIFY_PORT_CHANGE:
    case DEVICE_NOTIFY_LIST_CHANGED: RefillDeviceCombo(); break;
    case DEVICE_NOTIFY_STATUS: OnStatus(); break;
    case DEVICE_NOTIFY_CONNECTION: OnConnection(param); break;
    case DEVICE_NOTIFY_IDENTITY: OnIdentity(); break;
    case DEVICE_NOTIFY_CLOCK_NOT_SET: OnClockNotSet(); break;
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
    if (m_lastPaneRefresh != std::chrono::steady_clock::time_point{} && now - m_lastPaneRefresh <= kPaneRefreshInterval)
        return;
    m_lastPaneRefresh = now;
    CDevice& device = m_context.poller->Device();
    for (CPaneDock* pane : Panes(m_layout))
        if (pane && pane->isVisible())
            pane->Refresh(device);
}

void CMainFrame::OnConnection(int64_t state)
{
    if (state == m_connectionImage)
        return;
    if (!m_caption->ShowConnection(state))
        return;
    m_connectionImage = state;
    if (state == CONNECTION_LOST)
        OnCommunicationLost();
}

void CMainFrame::OnCommunicationLost()
{
    // The panes keep the last board's place, but never its last values as if they were live.
    for (CPaneDock* pane : Panes(m_layout))
        if (pane)
            pane->ClearValues();
    OLVANE_LOG(LOG_WARNING, "Communication lost with device");
}

void CMainFrame::OnIdentity()
{
    CHardwarePoller& poller = *m_context.poller;
    const int32_t mode = poller.Mode();
    int32_t kind = m_layout;
    if (mode == MODE_DFU || (mode == MODE_SERIAL_BOOTLOADER && poller.LinkState() == LINK_COMMUNICATING)) {
        OLVANE_LOG(LOG_MAJOR, "Communication started with bootloader");
        if (mode == MODE_DFU)
            kind = DEVICE_TYPE_MAIN;
    } else {
        OLVANE_LOG(LOG_MAJOR, "Communication started with device");
        kind = static_cast<int32_t>(poller.Device().DeviceType());
    }
    if (kind < 0 || kind >= kLayoutCount)
        kind = DEVICE_TYPE_UNKNOWN;
    if (kind != m_layout)
        SwitchLayout(kind);
    for (CPaneDock* pane : Panes(m_layout))
        if (pane)
            pane->InitialUpdate(poller.Device());
}

void CMainFrame::OnClockNotSet()
{
    if (m_clockQuestionOpen)
        return;
    m_clockQuestionOpen = true;
    const auto answer = Ask(QMessageBox::Question, tr("Real time clock is not set.") + "\n\n" + tr("Set it now?"),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    m_clockQuestionOpen = false;
    if (answer == QMessageBox::Yes && m_context.poller)
        m_context.poller->Device().SetClockNow();
}

// ---------------------------------------------------------------------------------------------
// exit

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    m_closing = true;
    m_updateTimer->stop();
    if (m_context.settings) {
        for (auto [index, value] : {std::pair{SETTING_DEVICE_TYPE, m_layout}, std::pair{SETTING_SAVED_VERSION, m_context.programVersion}})
            if (auto error = m_context.settings->WriteSetting(index, value))
                OLVANE_LOG(LOG_ERROR, "%s", error->Describe().c_str());
    }
    SaveLayout(m_layout);
    if (m_context.stopPoller && !m_context.stopPoller())
        OLVANE_LOG(LOG_ERROR, "Hardware poller did not stop in time");
    event->accept();
}
