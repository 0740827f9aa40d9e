/*
 * Shows the state of one firmware operation in a modeless dialog that stays hidden between
 * operations. OnNotice is the single entry point. A start notice calls Begin to set the caption,
 * text, bar range and Cancel button; each progress notice calls Advance to step the bar once; an
 * end notice calls End, which hides the dialog and hands the message back to the caller. The OK
 * and Cancel buttons both hide and disable the dialog, and Cancel emits CancelPressed first.
 */
#include "firmware/gui/DlgBackgroundStatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "firmware/FirmwareNotice.h"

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

    // Disabling as well as hiding keeps the dialog inert until the next Begin re-enables it with
    // setEnabled(true).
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

std::optional<QString> CDlgBackgroundStatus::OnNotice(const FirmwareNotice& notice)
{
    switch (notice.kind) {
    case FirmwareNotice::Kind::Start:
        Begin(Text(notice.caption), Text(notice.text), notice.steps, notice.cancelable);
        return std::nullopt;
    case FirmwareNotice::Kind::Progress:
        Advance(Text(notice.text));
        return std::nullopt;
    // Only an end notice yields a value; start, progress and any other kind give nullopt, so a
    // value tells the caller the operation is over.
    case FirmwareNotice::Kind::End: return End(Text(notice.text));
    default: return std::nullopt;
    }
}

void CDlgBackgroundStatus::Begin(const QString& caption, const QString& text, int64_t steps, bool cancelable)
{
    setWindowTitle(caption);
    m_status->setText(text);
    // Steps are clamped to 0..INT32_MAX-1 before the +1, so the int cast cannot overflow and the
    // maximum is at least 1. For example, 10 steps give a range of 0 to 11, and a negative count
    // gives 0 to 1.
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
    // The bar stops at its maximum, so extra progress notices only change the text.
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
