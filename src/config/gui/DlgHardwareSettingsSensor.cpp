/*
 * Builds the "Sensor PCB Hardware Settings" form: the shared factory check and tolerances, the PID
 * sample interval, then two side-by-side PID groups above the buttons.
 */
#include "config/gui/DlgHardwareSettingsSensor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgHardwareSettingsSensor::CDlgHardwareSettingsSensor(CDevice& device, const QString& dataFolder, QWidget* parent)
    : CDlgHardwareSettingsCard(device, ConfigFileKind::SensorHardwareSettings, dataFolder, parent)
{
    setWindowTitle(tr("Sensor PCB Hardware Settings"));
    // Gains and limits are sized for the widest signed 32-bit value.
    const char* wide = "-2147483648";

    auto* interval = new QGridLayout;
    AddRow(interval, 0, "PID Sample Interval:", NewEdit(1837, "00000"), "ms");
    // Stretching the empty fourth column keeps the interval row at its natural width on the left.
    interval->setColumnStretch(3, 1);

    const auto loop = [&](const char* title, int proportional, int integral, int derivative) {
        auto [box, grid] = NewGroup(title);
        AddRow(grid, 0, "Proportional:", NewEdit(proportional, wide));
        AddRow(grid, 1, "Intergral:", NewEdit(integral, wide));
        AddRow(grid, 2, "Derivative:", NewEdit(derivative, wide));
        return box;
    };
    // Created in the order they are taken: the gains before the limits.
    QGroupBox* gains = loop("LEL Current Control PID Gain", 1832, 1834, 1836);
    QGroupBox* limits = loop("LEL Current Control PID Limits", 1844, 1845, 1846);
    auto* pid = new QHBoxLayout;
    pid->addWidget(gains);
    pid->addWidget(limits);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NewFactoryTested());
    layout->addWidget(NewTolerances());
    layout->addLayout(interval);
    layout->addLayout(pid);
    layout->addLayout(NewButtons());
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Finish();
}
