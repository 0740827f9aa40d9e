/*
 * Keeps "None" at index 0 with the device entries after it. A user's activation becomes PortChosen
 * with the entry's text, or an empty name for index 0.
 */
#include "app/ComboBoxDevice.h"

#include <QSignalBlocker>

CComboBoxDevice::CComboBoxDevice(QWidget* parent) : QComboBox(parent)
{
    setObjectName("deviceCombo");
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setMinimumContentsLength(28);
    addItem(tr("None"));
    connect(this, &QComboBox::activated, this, [this](int index) {
        emit PortChosen(index <= 0 ? std::string() : itemText(index).toStdString());
    });
}

void CComboBoxDevice::Refill(const std::vector<std::string>& entries, const std::string& active)
{
    // Blocks the combo box's signals while the list is cleared, rebuilt and reselected.
    const QSignalBlocker block(this);
    clear();
    addItem(tr("None"));
    int selected = 0;
    for (const std::string& entry : entries) {
        addItem(QString::fromStdString(entry));
        // An empty active name always leaves None selected. If several entries equal active, the
        // last of them is the one selected.
        if (!active.empty() && entry == active)
            selected = count() - 1;
    }
    setCurrentIndex(selected);
}
