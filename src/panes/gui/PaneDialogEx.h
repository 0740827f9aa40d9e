#pragma once
// CPaneDialogEx: the base of every status pane. The frame's three calls map onto the pane's
// own operations (OnConnected, UpdateValues, ClearValues; InitPane once after creation), and
// it gives the panes their read-only fields, which are rewritten only when their text changes
// so a refresh never flickers.
#include <QString>
#include <string_view>

#include "panes/gui/DevicePane.h"

class QFormLayout;
class QLineEdit;

class CPaneDialogEx : public CDevicePane {
    Q_OBJECT
public:
    explicit CPaneDialogEx(QWidget* parent = nullptr);

    void InitialUpdate(CDevice& device) final { OnConnected(device); }
    void Refresh(CDevice& device) final { UpdateValues(device); }
    void ClearValues() override {}

    // A board was identified for this pane's layout.
    virtual void OnConnected(CDevice& device) { UpdateValues(device); }
    virtual void UpdateValues(CDevice&) {}
    // Once, right after the frame created the pane.
    virtual void InitPane() { ClearValues(); }

    // Writes `text` into `field` unless it shows it already; true when it wrote.
    static bool SetText(QLineEdit* field, std::string_view text);
    static bool SetText(QLineEdit* field, const QString& text);

protected:
    // A labelled read-only one-line field; `name` is its object name.
    QLineEdit* AddField(QFormLayout* form, const QString& label, const QString& name);
    QLineEdit* MakeField(const QString& name);
};
