/*
 * Lets the user enter a serial number and manufacture date for a board whose record is blank, and
 * shows the stored values otherwise. The constructor unpacks the record into the line edit and
 * date edit. accept packs them back into m_record, which the caller reads through Record only
 * after an accepted exec.
 */
#include "firmware/gui/DlgSetSerialNumber.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <string>

#include "config/Cp1252.h"

CDlgSetSerialNumber::CDlgSetSerialNumber(bool blank, const PCB_SERIAL_NUMBER& record, QWidget* parent)
    : QDialog(parent), m_blank(blank), m_record(record)
{
    setObjectName("DlgSetSerialNumber");
    setWindowTitle(tr("Set Serial Number"));
    m_serial = new QLineEdit(this);
    m_serial->setObjectName("serialNumber");
    m_serial->setMaxLength(kMaxSerialLength);
    // The minimum width fits the maximum number of characters at the width of "W".
    m_serial->setMinimumWidth(m_serial->fontMetrics().horizontalAdvance(QString(kMaxSerialLength, 'W')));
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setObjectName("manufactureDate");
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("d MMMM yyyy"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgSetSerialNumber::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->addRow(tr("Serial Nunber:"), m_serial);
    form->addRow(tr("Manufacture Date:"), m_date);
    form->addRow(buttons);

    if (!m_blank) {
        const uint32_t date = m_record.m_manufactureDate;
        // The stored date packs the year in bits 16 and up, the month in bits 8 to 15 and the day
        // in bits 0 to 7; an invalid combination leaves today's date in the editor.
        const QDate stored(static_cast<int>(date >> 16), static_cast<int>((date >> 8) & 0xFF), static_cast<int>(date & 0xFF));
        if (stored.isValid())
            m_date->setDate(stored);
        const auto* bytes = reinterpret_cast<const char*>(m_record.m_serialNumber);
        // The serial field need not be NUL-terminated: the text ends at the first zero byte or
        // after kMaxSerialLength bytes, and is then converted from CP1252.
        const std::size_t length = std::find(bytes, bytes + kMaxSerialLength, '\0') - bytes;
        m_serial->setText(QString::fromStdString(Cp1252ToUtf8(std::string_view(bytes, length))));
    }
}

void CDlgSetSerialNumber::Show(const QString& text)
{
    if (m_prompts.showMessage)
        m_prompts.showMessage(text);
    else
        QMessageBox::information(this, windowTitle(), text);
}

void CDlgSetSerialNumber::accept()
{
    // Only a whole-flash erase clears a board's serial number: nothing is ever written over one.
    if (!m_blank) {
        Show(tr("Serial number already exists!") + "\n\n" + tr("Click \"Erase Firmware...\" to delete current serial number."));
        // Rejecting closes the dialog, so the caller writes nothing.
        QDialog::reject();
        return;
    }
    const QString text = m_serial->text();
    if (text.isEmpty()) {
        Show(tr("Please enter a serial number of up to %1 characters.").arg(kMaxSerialLength));
        // Returning without accepting leaves the dialog open for another try.
        return;
    }
    const std::string bytes = Utf8ToCp1252(text.left(kMaxSerialLength).toStdString());
    // Zeroing first pads short serials with NULs. At most the field's size is copied, so a
    // full-length serial has no terminator, which the constructor's bounded search allows.
    std::memset(m_record.m_serialNumber, 0, sizeof m_record.m_serialNumber);
    std::memcpy(m_record.m_serialNumber, bytes.data(), std::min(bytes.size(), sizeof m_record.m_serialNumber));
    const QDate date = m_date->date();
    m_record.m_manufactureDate = static_cast<uint32_t>(date.year()) << 16 | static_cast<uint32_t>(date.month()) << 8 |
                                 static_cast<uint32_t>(date.day());
    QDialog::accept();
}
