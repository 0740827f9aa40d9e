#pragma once
// CDlgDeviceInformation ("Device Information"): the identity the connected board reported,
// read once when the dialog opens.
#include <QDialog>

class CDevice;

class CDlgDeviceInformation final : public QDialog {
    Q_OBJECT
public:
    CDlgDeviceInformation(const CDevice& device, QWidget* parent = nullptr);
};
