#include "panes/PaneDock.h"

#include <QScrollArea>
#include <QScrollBar>

#include "panes/DevicePane.h"

CPaneDock::CPaneDock(const QString& title, const QString& objectName, QWidget* parent) : QDockWidget(title, parent)
{
    setObjectName(objectName);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
}

void CPaneDock::SetPane(CDevicePane* pane)
{
    // A pane scrolls inside its dock rather than forcing the frame to its full height.
    m_pane = pane;
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(pane);
    // Never narrower than the pane: its fields are read side by side, never scrolled sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(pane->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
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
