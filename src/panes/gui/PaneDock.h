#pragma once
// A dockable container of one status pane. Its object name keys the pane in the saved window
// layouts, so it never changes once released.
#include <QDockWidget>

class CDevice;
class CPaneDialogEx;

class CPaneDock final : public QDockWidget {
    Q_OBJECT
public:
    CPaneDock(const QString& title, const QString& objectName, QWidget* parent = nullptr);

    void SetPane(CPaneDialogEx* pane);
    CPaneDialogEx* Pane() const { return m_pane; }

    // The pane's own operations (CPaneDialogEx), passed on.
    void OnConnected(CDevice& device);
    void UpdateValues(CDevice& device);
    void ClearValues();
    // How often the pane was refreshed from the device image, by OnConnected or UpdateValues
    // (tests and diagnostics).
    int RefreshCount() const { return m_refreshes; }

private:
    CPaneDialogEx* m_pane = nullptr;
    int m_refreshes = 0;
};
