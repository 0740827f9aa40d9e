#include "panes/gui/PaneDock.h"

#include <QScrollArea>

#include "panes/gui/PaneDialogEx.h"

CPaneDock::CPaneDock(const QString& title, const QString& objectName, PaneMaker makePane, QWidget* parent)
    : QDockWidget(title, parent), m_makePane(std::move(makePane))
{
    setObjectName(objectName);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
}

CPaneDialogEx* CPaneDock::Pane()
{
    if (m_pane)
        return m_pane;
    m_pane = m_makePane();
    // A pane scrolls inside its dock rather than forcing the frame to its full size.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_pane);
    setWidget(scroll);
    m_pane->InitPane();
    return m_pane;
}

void CPaneDock::showEvent(QShowEvent* event)
{
    // Whatever shows the dock (a layout, the View commands, the window's dock menu), it never
    // shows an empty frame.
    Pane();
    QDockWidget::showEvent(event);
}

void CPaneDock::OnConnected(CDevice& device)
{
    ++m_refreshes;
    Pane()->OnConnected(device);
}

void CPaneDock::UpdateValues(CDevice& device)
{
    ++m_refreshes;
    Pane()->UpdateValues(device);
}

void CPaneDock::ClearValues()
{
    // A pane not made yet has shown nothing.
    if (m_pane)
        m_pane->ClearValues();
}
