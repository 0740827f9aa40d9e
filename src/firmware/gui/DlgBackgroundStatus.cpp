#include "firmware/gui/DlgBackgroundStatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "base/NotifySink.h"
#include "firmware/DfuNotifyText.h"
#include "firmware/SerialBootNotifyText.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

} // namespace

CDlgBackgroundStatus::CDlgBackgroundStatus(QWidget* parent) : QDialog(parent)
{
    setObjectName("DlgBackgroundStatus");
    setModal(false);
    m_status = new QLabel(this);
    m_status->setObjectName("status");
    m_status->setMinimumWidth(360);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("progress");
    m_progress->setTextVisible(false);
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName("ok");
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName("cancel");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, [this] {
        hide();
        setEnabled(false);
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        emit CancelPressed();
        hide();
        setEnabled(false);
    });
    hide();
}

std::optional<QString> CDlgBackgroundStatus::OnDfuNotify(const Notification& n, const std::string& fileTitle)
{
    switch (n.wParam) {
    case DFU_NOTIFY_ERASE_STARTED:
    case DFU_NOTIFY_UPGRADE_STARTED:
    case DFU_NOTIFY_VERIFY_STARTED:
        Begin(Text(DfuStartCaption(n.wParam, fileTitle)), Text(DfuProgressText(n.wParam, n.lParam)), n.lParam,
              n.wParam != DFU_NOTIFY_ERASE_STARTED);
        return std::nullopt;
    case DFU_NOTIFY_ERASING_MCU:
    case DFU_NOTIFY_ERASING_SECTOR:
    case DFU_NOTIFY_WRITING_BLOCK:
    case DFU_NOTIFY_VERIFYING_BLOCK:
        Advance(Text(DfuProgressText(n.wParam, n.lParam)));
        return std::nullopt;
    case DFU_NOTIFY_ERASE_ENDED:
    case DFU_NOTIFY_UPGRADE_ENDED:
    case DFU_NOTIFY_VERIFY_ENDED:
        // The process composes the end message with its failure detail when it ends.
        return End(Text(n.text.empty() ? DfuEndMessage(n.wParam, n.lParam, {}) : n.text));
    default:
        // The serial number's read and write report nothing here.
        return std::nullopt;
    }
}

std::optional<QString> CDlgBackgroundStatus::OnSerialBootNotify(const Notification& n, const std::string& fileTitle)
{
    if (IsSerialBootStart(n.wParam)) {
        Begin(Text(SerialBootStartCaption(n.wParam, fileTitle)), Text(SerialBootProgressText(n.wParam, n.lParam)),
              n.lParam, n.wParam != SERIAL_BOOT_ERASE_STARTED);
        return std::nullopt;
    }
    if (IsSerialBootProgress(n.wParam)) {
        Advance(Text(SerialBootProgressText(n.wParam, n.lParam)));
        return std::nullopt;
    }
    if (IsSerialBootEnd(n.wParam))
        return End(Text(SerialBootEndMessage(n.wParam, n.lParam, n.text))); // the text is the failure detail
    return std::nullopt;
}

void CDlgBackgroundStatus::Begin(const QString& caption, const QString& text, int64_t steps, bool cancelable)
{
    setWindowTitle(caption);
    m_status->setText(text);
    m_progress->setRange(0, static_cast<int>(std::clamp<int64_t>(steps, 0, INT32_MAX - 1) + 1));
    m_progress->setValue(0);
    m_ok->setEnabled(false);
    m_ok->hide();
    m_cancel->setEnabled(cancelable);
    m_cancel->setVisible(cancelable);
    setEnabled(true);
    adjustSize();
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    showNormal();
    raise();
}

void CDlgBackgroundStatus::Advance(const QString& text)
{
    m_status->setText(text);
    if (m_progress->value() < m_progress->maximum())
        m_progress->setValue(m_progress->value() + 1);
}

std::optional<QString> CDlgBackgroundStatus::End(const QString& message)
{
    hide();
    return message;
}

QString CDlgBackgroundStatus::StatusText() const { return m_status->text(); }
int CDlgBackgroundStatus::Position() const { return m_progress->value(); }
int CDlgBackgroundStatus::Maximum() const { return m_progress->maximum(); }
bool CDlgBackgroundStatus::CancelOffered() const { return m_cancel->isVisible() && m_cancel->isEnabled(); }
