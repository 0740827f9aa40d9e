#pragma once
// What the main frame asks of a status pane: re-read the device image, or show no values
// (after the contact to the board is lost, so stale values never pass for live ones).
#include <QWidget>

class CDevice;

class CDevicePane : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // First fill after the pane's board kind became the layout.
    virtual void InitialUpdate(const CDevice& device) { Refresh(device); }
    virtual void Refresh(const CDevice& device) = 0;
    virtual void ClearValues() = 0;
};
