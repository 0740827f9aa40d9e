#pragma once
// CDlgSelectChannels32, "Select Calibration Channels" on a main board: a check box per channel,
// "Channel 1A" to "Channel 8D" in eight columns of four (one column per card slot). "All" and
// "None" act on the boxes only; OK copies them back into the selection it was given, Cancel
// leaves it as it was.
#include <QDialog>
#include <QList>
#include <span>

class QCheckBox;
class QPushButton;

class CDlgSelectChannels32 final : public QDialog {
    Q_OBJECT
public:
    // `selection`: the 32 flags of the main board, kept by the caller.
    explicit CDlgSelectChannels32(std::span<bool> selection, QWidget* parent = nullptr);

    QCheckBox* Box(int channel) const { return m_boxes.value(channel); }
    QPushButton* AllButton() const { return m_all; }
    QPushButton* NoneButton() const { return m_none; }
    void accept() override;

private:
    std::span<bool> m_selection;
    QList<QCheckBox*> m_boxes;
    QPushButton* m_all;
    QPushButton* m_none;
};
