#pragma once
// The device combo box of the caption bar: "None", then every entry of the poller's device
// list. Choosing an entry requests it from the poller; refills never count as a choice.
#include <QComboBox>
#include <string>
#include <vector>

class CComboBoxDevice final : public QComboBox {
    Q_OBJECT
public:
    explicit CComboBoxDevice(QWidget* parent = nullptr);

    // Shows `entries` and selects the one equal to `active` ("None" when there is none).
    void Refill(const std::vector<std::string>& entries, const std::string& active);

signals:
    // The user chose an entry; empty for "None".
    void PortChosen(const std::string& name);
};
