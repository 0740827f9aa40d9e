/*
 * Lays out the caption bar as one horizontal row: a labelled device combo box, then a square image
 * and a text for the connection state, with a one-pixel line drawn along the bottom. A state value
 * maps to an image through ConnectionIcon and to a text through ConnectionStateText.
 * ShowConnection applies both and records the state only when the value has an image, so an
 * unknown value leaves the last shown state, image and text in place.
 */
#include "app/CaptionBar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <optional>

#include "app/ComboBoxDevice.h"
#include "base/NotifyCodes.h"
#include "widgets/IconFactory.h"

namespace {

// Returns nullopt for any value outside the six known states, and ShowConnection uses that to
// reject the value.
std::optional<IconId> ConnectionIcon(int64_t state)
{
    switch (state) {
    case CONNECTION_NO_DEVICE: return IconId::NoDevice;
    case CONNECTION_CONNECTING: return IconId::ConnectingDevice;
    case CONNECTION_COMMUNICATING: return IconId::CommunicatingDevice;
    case CONNECTION_BOOTLOADER_CONNECTING: return IconId::ConnectingBootLoader;
    case CONNECTION_BOOTLOADER_COMMUNICATING: return IconId::CommunicatingBootLoader;
    case CONNECTION_LOST: return IconId::CommunicationLost;
    default: return std::nullopt;
    }
}

} // namespace

QString CCaptionBar::ConnectionStateText(int64_t state)
{
    switch (state) {
    case CONNECTION_NO_DEVICE: return tr("No device");
    case CONNECTION_CONNECTING: return tr("Connecting to device");
    case CONNECTION_COMMUNICATING: return tr("Communicating with device");
    case CONNECTION_BOOTLOADER_CONNECTING: return tr("Connecting to boot loader");
    case CONNECTION_BOOTLOADER_COMMUNICATING: return tr("Communicating with boot loader");
    case CONNECTION_LOST: return tr("Communication lost");
    // Unknown states get an empty text, matching ConnectionIcon's nullopt for the same values.
    default: return {};
    }
}

CCaptionBar::CCaptionBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("captionBar");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 5); // and the rule under the bar
    row->setSpacing(8);
    auto* label = new QLabel(tr("&Device:"), this);
    m_devices = new CComboBoxDevice(this);
    label->setBuddy(m_devices);
    row->addWidget(label);
    row->addWidget(m_devices);
    row->addSpacing(12);
    m_image = new QLabel(this);
    m_image->setObjectName("connectionImage");
    // The image is square and six pixels taller than a line of the bar's font. For example, a
    // 16-pixel line height gives a 22 by 22 image.
    const int side = fontMetrics().height() + 6;
    m_image->setFixedSize(side, side);
    row->addWidget(m_image);
    m_text = new QLabel(this);
    m_text->setObjectName("connectionText");
    row->addWidget(m_text);
    row->addStretch();
    // Starting in the no-device state means the image and text are never blank and m_shown holds a
    // known state from the start.
    ShowConnection(CONNECTION_NO_DEVICE);
}

bool CCaptionBar::ShowConnection(int64_t state)
{
    const auto icon = ConnectionIcon(state);
    if (!icon)
        return false;
    m_shown = state;
    // The pixmap is rendered at the label's fixed size and the widget's device pixel ratio, so it
    // stays sharp on scaled screens.
    m_image->setPixmap(CIconFactory::Icon(*icon).pixmap(m_image->size(), devicePixelRatioF()));
    m_text->setText(ConnectionStateText(state));
    m_image->setToolTip(m_text->text());
    return true;
}

void CCaptionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // The line is drawn on the bar's last pixel row, height() - 1, and stretches across the full
    // width.
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

QString CCaptionBar::ConnectionText() const { return m_text->text(); }
