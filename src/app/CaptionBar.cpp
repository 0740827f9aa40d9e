#include "app/CaptionBar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <optional>

#include "app/ComboBoxDevice.h"
#include "widgets/IconFactory.h"

namespace {

std::optional<IconId> ConnectionIcon(int64_t state)
{
    switch (state) {
    case 1: return IconId::NoDevice;
    case 2: return IconId::ConnectingDevice;
    case 3: return IconId::CommunicatingDevice;
    case 4: return IconId::Testing;
    case 6: return IconId::ConnectingBootLoader;
    case 7: return IconId::CommunicatingBootLoader;
    case 8: return IconId::CommunicationLost;
    default: return std::nullopt;
    }
}

} // namespace

QString CCaptionBar::ConnectionStateText(int64_t state)
{
    switch (state) {
    case 1: return tr("No device");
    case 2: return tr("Connecting to device");
    case 3: return tr("Communicating with device");
    case 4: return tr("Testing");
    case 6: return tr("Connecting to boot loader");
    case 7: return tr("Communicating with boot loader");
    case 8: return tr("Communication lost");
    default: return {};
    }
}

CCaptionBar::CCaptionBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("captionBar");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("CCaptionBar { border-bottom: 1px solid palette(mid); }");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    auto* label = new QLabel(tr("&Device:"), this);
    m_devices = new CComboBoxDevice(this);
    label->setBuddy(m_devices);
    row->addWidget(label);
    row->addWidget(m_devices);
    row->addSpacing(12);
    m_image = new QLabel(this);
    m_image->setObjectName("connectionImage");
    const int side = fontMetrics().height() + 6;
    m_image->setFixedSize(side, side);
    row->addWidget(m_image);
    m_text = new QLabel(this);
    m_text->setObjectName("connectionText");
    row->addWidget(m_text);
    row->addStretch();
    ShowConnection(1);
}

bool CCaptionBar::ShowConnection(int64_t state)
{
    const auto icon = ConnectionIcon(state);
    if (!icon)
        return false;
    m_shown = state;
    m_image->setPixmap(CIconFactory::Icon(*icon).pixmap(m_image->size(), devicePixelRatioF()));
    m_text->setText(ConnectionStateText(state));
    m_image->setToolTip(m_text->text());
    return true;
}

QString CCaptionBar::ConnectionText() const { return m_text->text(); }
