/*
 * Shows the Modbus monitor: a one-row system table, one row per channel and a comm status line,
 * all filled from the state a CModbusPoller worker keeps. The worker's callback queues OnUpdate on
 * the GUI thread, and OnUpdate copies the latest state into the tables through SetCell. The link
 * opens on the first show and again after the setup dialog is accepted, and the worker is stopped
 * when the dialog ends.
 */
#include "modbus/gui/DlgModbusView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "modbus/gui/DlgModbusSerialSetting.h"
#include "protocol/Device.h"

namespace {

// The list controls' cell colours: alarm cells that are on in red, every other cell black.
const QColor kAlarmColour(255, 0, 0);
const QColor kTextColour(0, 0, 0);

// Every cell item is created up front, so SetCell can use list->item() without a null check.
// Widths scale by the font's average character width over 5, never below 1: a width of 7 gives
// 1.4, which turns a 75-wide column into 105.
template <std::size_t N>
QTableWidget* MakeList(QWidget* parent, const char* name, const std::array<MODBUS_COLUMN, N>& columns, int rows)
{
    auto* list = new QTableWidget(rows, static_cast<int>(N), parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The widths were laid out for an 8-point dialog font; scale them to this one.
    const double scale = std::max(1.0, list->fontMetrics().averageCharWidth() / 5.0);
    int width = 0;
    for (std::size_t c = 0; c < N; ++c) {
        const MODBUS_COLUMN& column = columns[c];
        auto* header = new QTableWidgetItem(QString::fromLatin1(column.m_title));
        const Qt::Alignment align =
            column.m_align == ModbusColumnAlign::Centre ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
        header->setTextAlignment(align);
        list->setHorizontalHeaderItem(static_cast<int>(c), header);
        const int w = static_cast<int>(column.m_width * scale);
        list->setColumnWidth(static_cast<int>(c), w);
        width += w;
        for (int r = 0; r < rows; ++r) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(align);
            item->setForeground(kTextColour);
            list->setItem(r, static_cast<int>(c), item);
        }
    }
    list->horizontalHeader()->setStretchLastSection(true);
    // The minimum width fits all columns, both frame edges and a vertical scroll bar, since
    // horizontal scrolling is off.
    list->setMinimumWidth(width + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width());
    return list;
}

// Text and colour are set only when they differ, so a refresh that changes nothing leaves the
// items untouched.
void SetCell(QTableWidget* list, int row, int column, const std::string& text, bool red)
{
    QTableWidgetItem* item = list->item(row, column);
    const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (item->text() != shown)
        item->setText(shown);
    const QColor colour = red ? kAlarmColour : kTextColour;
    if (item->foreground().color() != colour)
        item->setForeground(colour);
}

} // namespace

CDlgModbusView::CDlgModbusView(MODBUS_VIEW_CONTEXT context, QWidget* parent)
    : QDialog(parent), m_context(std::move(context))
{
    setWindowTitle(tr("Modbus Output"));
    m_system = MakeList(this, "systemStatus", kModbusSystemColumns, 1);
    // The height is fixed to the header plus its single row, so any extra height goes to the
    // channel list.
    m_system->setFixedHeight(m_system->horizontalHeader()->sizeHint().height() + m_system->rowHeight(0) +
                             2 * m_system->frameWidth());
    m_channels = MakeList(this, "channelStatus", kModbusChannelColumns, kModbusChannels);
    m_channels->setMinimumHeight(m_channels->rowHeight(0) * 16);
    m_status = new QLineEdit(this);
    m_status->setObjectName(QStringLiteral("commStatus"));
    m_status->setReadOnly(true);

    auto* setup = new QPushButton(tr("Setup"), this);
    auto* clearAlarm = new QPushButton(tr("Clear Alarm"), this);
    auto* close = new QPushButton(tr("Close"), this);
    setup->setAutoDefault(false);
    clearAlarm->setAutoDefault(false);
    connect(setup, &QPushButton::clicked, this, &CDlgModbusView::OnSetup);
    connect(clearAlarm, &QPushButton::clicked, this, &CDlgModbusView::OnClearAlarm);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(new QLabel(tr("Comm Status:"), this));
    statusRow->addWidget(m_status, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(setup);
    buttons->addStretch(1);
    buttons->addWidget(clearAlarm);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_system);
    layout->addWidget(m_channels, 1);
    layout->addLayout(statusRow);
    layout->addLayout(buttons);

    // The labels show before the first refresh, and ShowState later rewrites every cell, column 0
    // included.
    for (int c = 0; c < kModbusChannels; ++c)
        SetCell(m_channels, c, 0, ModbusChannelLabel(c), false);
    // The lists are for reading: no cell carries a focus frame, and all 32 rows show where
    // the screen is tall enough.
    m_system->setFocusPolicy(Qt::NoFocus);
    m_channels->setFocusPolicy(Qt::NoFocus);
    close->setDefault(true);
    close->setFocus();
    // The minimum height is raised to all channel rows only while sizeHint() is taken for the
    // first size, then put back to 16 rows, so the dialog opens tall enough for every row yet can
    // still shrink.
    const int minimumHeight = m_channels->minimumHeight();
    m_channels->setMinimumHeight(m_channels->horizontalHeader()->sizeHint().height() +
                                 kModbusChannels * m_channels->rowHeight(0) + 2 * m_channels->frameWidth());
    resize(sizeHint());
    m_channels->setMinimumHeight(minimumHeight);

    // The worker reports from its own thread; one queued refresh at a time is enough, as each
    // refresh copies the latest state.
    m_poller = std::make_unique<CModbusPoller>([this] {
        // exchange returns the earlier flag, so only the first report after a refresh queues one.
        // OnUpdate clears the flag before reading the state, so a report that arrives during a
        // refresh queues the next one.
        if (!m_updateQueued.exchange(true))
            QMetaObject::invokeMethod(this, &CDlgModbusView::OnUpdate, Qt::QueuedConnection);
    });
}

CDlgModbusView::~CDlgModbusView() { m_poller->Stop(); }

void CDlgModbusView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The link opens on the first show only; showing the dialog again after a hide keeps the
    // running link.
    if (!m_started) {
        m_started = true;
        OpenLink();
    }
}

void CDlgModbusView::OpenLink()
{
    MODBUS_VIEW_SETTINGS settings = ReadModbusViewSettings(m_context.settingsPath);
    settings.m_port = ModbusChosenPort(m_context, settings.m_port);
    const MAIN_CONFIGURATION configuration =
        m_context.device ? m_context.device->Read(&DeviceImage::mainConfiguration) : MAIN_CONFIGURATION{};
    // ModbusChosenPort is applied before the config is built, so a simulated run falls back to its
    // own RTU port.
    m_config = ModbusViewLinkConfig(settings, configuration, m_context.device);
    // The simulated slave replaces the board's TCP address and port, and no device is passed on in
    // the link config.
    if (!m_context.simulatedTcpHost.empty()) {
        m_config.m_host = m_context.simulatedTcpHost;
        m_config.m_port = m_context.simulatedTcpPort;
        m_config.m_device = nullptr;
    }
    // The worker closes the link in use before it opens this one.
    m_poller->Open(m_config);
}

void CDlgModbusView::OnUpdate()
{
    m_updateQueued = false;
    ShowState(m_poller->State());
}

void CDlgModbusView::ShowState(const MODBUS_POLLER_STATE& state)
{
    for (std::size_t c = 0; c < kModbusSystemColumns.size(); ++c)
        SetCell(m_system, 0, static_cast<int>(c), state.m_view.m_system.m_cells[c], false);
    for (int r = 0; r < kModbusChannels; ++r) {
        const MODBUS_CHANNEL_ROW& row = state.m_view.m_channels[static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < kModbusChannelColumns.size(); ++c)
            SetCell(m_channels, r, static_cast<int>(c), row.m_cells[c], row.IsRed(static_cast<int>(c)));
    }
    const QString status = QString::fromStdString(state.m_view.m_status);
    if (m_status->text() != status)
        m_status->setText(status);
    // m_opens counts the worker's opens, so an open error is reported once per open, not on every
    // refresh that still carries it.
    if (state.m_opens > m_opensShown) {
        m_opensShown = state.m_opens;
        if (state.m_openError) {
            const QString text = QString::fromStdString(state.m_openError->Message());
            if (m_message)
                m_message(text);
            else
                QMessageBox::warning(this, windowTitle(), text);
        }
    }
}

void CDlgModbusView::OnSetup()
{
    CDlgModbusSerialSetting dialog(m_context, this);
    // When m_runSetup is set, it runs the dialog in place of exec(). Only an accepted dialog,
    // which has already written the settings file, reopens the link.
    const int result = m_runSetup ? m_runSetup(dialog) : dialog.exec();
    if (result == QDialog::Accepted)
        OpenLink();
}

void CDlgModbusView::OnClearAlarm() { m_poller->ClearAlarm(); }

void CDlgModbusView::done(int result)
{
    // The link is closed as the dialog ends, not when the object goes away later.
    m_poller->Stop();
    QDialog::done(result);
}
