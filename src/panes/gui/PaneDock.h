#pragma once
// A dockable container of one status pane. Its object name keys the pane in the saved window
// layouts, so it never changes once released.
#include <QDockWidget>

class CDevice;
class CDevicePane;

class CPaneDock final : public QDockWidget {
    Q_OBJECT
public:
    CPaneDock(const QString& title, const QString& objectName, QWidget* parent = nullptr);

    void SetPane(CDevicePane* pane);
    CDevicePane* Pane() const { return m_pane; }

    void InitialUpdate(CDevice& device);
    void Refresh(CDevice& device);
    void ClearValues();
    // How often the pane was refreshed from the device image (tests and diagnostics).
    int RefreshCount() const { return m_refreshes; }

private:
    CDevicePane* m_pane = nullptr;
    int m_refreshes = 0;
};
