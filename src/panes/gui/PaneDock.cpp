#include "panes/gui/PaneDock.h"

#include <QScrollArea>

#include "panes/gui/DevicePane.h"

CPaneDock::CPaneDock(const QString& title, const QString& objectName, QWidget* parent) : QDockWidget(title, parent)
{
    setObjectName(objectName);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
}

void CPaneDock::SetPane(CDevicePane* pane)
{
    // A pane scrolls inside its dock rather than forcing the frame to its full size.
    m_pane = pane;
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(pane);
    setWidget(scroll);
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
