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
    // The device is not const: a pane may ask the board for the records its next refresh needs.
    virtual void InitialUpdate(CDevice& device) { Refresh(device); }
    virtual void Refresh(CDevice& device) = 0;
    virtual void ClearValues() = 0;
};
