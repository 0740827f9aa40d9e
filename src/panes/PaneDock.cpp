#include "panes/PaneDock.h"

#include "panes/DevicePane.h"

CPaneDock::CPaneDock(const QString& title, const QString& objectName, QWidget* parent) : QDockWidget(title, parent)
{
    setObjectName(objectName);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
}

void CPaneDock::SetPane(CDevicePane* pane)
{
    m_pane = pane;
    setWidget(pane);
}

void CPaneDock::InitialUpdate(CDevice& device)
{
    ++m_refreshes;
    if (m_pane)
        m_pane->InitialUpdate(device);
}

void CPaneDock::Refresh(CDevice& device)
{
    ++m_refreshes;
    if (m_pane)
        m_pane->Refresh(device);
}

void CPaneDock::ClearValues()
{
    if (m_pane)
        m_pane->ClearValues();
}
