#pragma once
// A dockable container of one status pane. Its object name keys the pane in the saved window
// layouts, so it never changes once released.
#include <QDockWidget>

#include <functional>

class CDevice;
class CPaneDialogEx;

class CPaneDock final : public QDockWidget {
    Q_OBJECT
public:
    using PaneMaker = std::function<CPaneDialogEx*()>;

    CPaneDock(const QString& title, const QString& objectName, PaneMaker makePane, QWidget* parent = nullptr);

    // The pane, made on first use (here, or when the dock is first shown): a window shows the
    // panes of one board kind, and those of the others cost nothing until their board comes.
    CPaneDialogEx* Pane();
    bool HasPane() const { return m_pane != nullptr; }

    // The pane's own operations (CPaneDialogEx), passed on.
    void OnConnected(CDevice& device);
    void UpdateValues(CDevice& device);
    void ClearValues();
    // How often the pane was refreshed from the device image, by OnConnected or UpdateValues
    // (tests and diagnostics).
    int RefreshCount() const { return m_refreshes; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    PaneMaker m_makePane;
    CPaneDialogEx* m_pane = nullptr;
    int m_refreshes = 0;
};
