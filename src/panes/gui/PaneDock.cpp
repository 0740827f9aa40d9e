#include "panes/gui/PaneDock.h"

#include <QScrollArea>

#include "panes/gui/PaneDialogEx.h"

CPaneDock::CPaneDock(const QString& title, const QString& objectName, QWidget* parent) : QDockWidget(title, parent)
{
    setObjectName(objectName);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
}

void CPaneDock::SetPane(CPaneDialogEx* pane)
{
    // A pane scrolls inside its dock rather than forcing the frame to its full size.
    m_pane = pane;
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(pane);
    setWidget(scroll);
}

void CPaneDock::OnConnected(CDevice& device)
{
    ++m_refreshes;
    if (m_pane)
        m_pane->OnConnected(device);
}

void CPaneDock::UpdateValues(CDevice& device)
{
    ++m_refreshes;
    if (m_pane)
        m_pane->UpdateValues(device);
}

void CPaneDock::ClearValues()
{
    if (m_pane)
        m_pane->ClearValues();
}
