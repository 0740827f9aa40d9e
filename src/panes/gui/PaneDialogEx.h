#pragma once
// CPaneDialogEx: the base of every status pane. The main frame drives a pane through four
// operations, and these names are the only ones for them, from the frame through the dock to
// the pane: InitPane once after creation, OnConnected when a board of the pane's layout has
// been identified, UpdateValues to re-read the device image, ClearValues when the contact to
// the board is lost (so stale values never pass for live ones). It also gives the panes their
// read-only fields, which are rewritten only when their text changes so a refresh never flickers.
#include <QString>
#include <QWidget>
#include <string_view>

class CDevice;
class QFormLayout;
class QLineEdit;

class CPaneDialogEx : public QWidget {
    Q_OBJECT
public:
    // Rows of fields sit close and the pane's margins are narrow, so every group of every pane
    // fits the window at once on a 1280 x 800 screen.
    static constexpr int kRowSpacing = 2;
    static constexpr int kMargin = 4;

    explicit CPaneDialogEx(QWidget* parent = nullptr);

    // Once, right after the frame created the pane.
    virtual void InitPane() { ClearValues(); }
    // A board was identified for this pane's layout. The device is not const here or in
    // UpdateValues: a pane may ask the board for the records its next update needs.
    virtual void OnConnected(CDevice& device) { UpdateValues(device); }
    virtual void UpdateValues(CDevice&) {}
    virtual void ClearValues() {}

    // Writes `text` into `field` unless it shows it already; true when it wrote.
    static bool SetText(QLineEdit* field, std::string_view text);
    static bool SetText(QLineEdit* field, const QString& text);

protected:
    // A labelled read-only one-line field; `name` is its object name.
    QLineEdit* AddField(QFormLayout* form, const QString& label, const QString& name);
    QLineEdit* MakeField(const QString& name);
};
