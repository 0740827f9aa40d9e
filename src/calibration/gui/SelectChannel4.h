#pragma once
// CSelectChannel4, "Select Calibration Channels" on a sensor card: one check box per sensor.
// OK copies the boxes back into the selection it was given; Cancel leaves it as it was.
#include <QDialog>
#include <QList>
#include <span>

class QCheckBox;

class CSelectChannel4 final : public QDialog {
    Q_OBJECT
public:
    // `selection`: the four flags of the sensor card, kept by the caller.
    explicit CSelectChannel4(std::span<bool> selection, QWidget* parent = nullptr);

    QCheckBox* Box(int channel) const { return m_boxes.value(channel); }
    void accept() override;

private:
    std::span<bool> m_selection;
    QList<QCheckBox*> m_boxes;
};
