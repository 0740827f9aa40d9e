/*
 * Shows the connected board's identity in four groups of read-only line edits. All texts come from
 * DeviceInformationTextsOf, called once in the constructor, and the dialog never reads the device
 * again. Its only button, OK, accepts the dialog.
 */
#include "panes/gui/DlgDeviceInformation.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "panes/DeviceInformationTexts.h"
#include "protocol/Device.h"

CDlgDeviceInformation::CDlgDeviceInformation(const CDevice& device, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Device Information"));
    // Reads the identity record from the device image, and the zone DeviceInformationTextsOf uses
    // for the boot and shutdown times.
    const DeviceInformationTexts t = DeviceInformationTextsOf(device.Read(&DeviceImage::identity), device.TimeZone());
    auto* column = new QVBoxLayout(this);
    // Every field gets one minimum width, measured from a sample of three eight-digit groups plus
    // 16 pixels for the frame.
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("00000000 00000000 00000000")) + 16;
    auto group = [&](const QString& caption) {
        auto* box = new QGroupBox(caption, this);
        column->addWidget(box);
        // The form belongs to the group box. Groups are added to the column in call order, so they
        // stack top to bottom as created below.
        return new QFormLayout(box);
    };
    auto field = [&](QFormLayout* form, const QString& label, const char* name, const std::string& text) {
        auto* edit = new QLineEdit(QString::fromStdString(text), this);
        // The object name lets code find each field with findChild.
        edit->setObjectName(name);
        edit->setReadOnly(true);
        edit->setMinimumWidth(width);
        // Moving the cursor to 0 makes a text longer than its field show its beginning.
        edit->setCursorPosition(0);
        form->addRow(label, edit);
    };
    QFormLayout* firmware = group(tr("Firmware Info"));
    field(firmware, tr("Version: Number:"), "version", t.version);
    field(firmware, tr("Version Date:"), "versionDate", t.versionDate);
    QFormLayout* info = group(tr("Device Info"));
    field(info, tr("Model Number:"), "modelNumber", t.modelNumber);
    field(info, tr("Serial Number:"), "serialNumber", t.serialNumber);
    field(info, tr("UUID:"), "uuid", t.uuid);
    field(info, tr("Manufacture Date:"), "manufactureDate", t.manufactureDate);
    QFormLayout* boot = group(tr("Boot State"));
    field(boot, tr("Time:"), "bootTime", t.bootTime);
    field(boot, tr("Mode:"), "bootMode", t.bootMode);
    QFormLayout* shutdown = group(tr("Shutdown State"));
    field(shutdown, tr("Time:"), "shutdownTime", t.shutdownTime);
    field(shutdown, tr("Mode:"), "shutdownMode", t.shutdownMode);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(buttons);
}
