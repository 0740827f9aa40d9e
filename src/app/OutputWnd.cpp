/*
 * Puts the log list in a dock that may sit only at the top or bottom and hides itself when the
 * list's Hide is chosen.
 */
#include "app/OutputWnd.h"

#include <QIcon>

#include "widgets/IconFactory.h"
#include "app/OutputList.h"

COutputWnd::COutputWnd(QWidget* parent) : QDockWidget(tr("Log"), parent), m_list(new COutputList(this))
{
    setObjectName("LogPane");
    setWindowIcon(CIconFactory::Icon(IconId::LogPane));
    setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
    setWidget(m_list);
    connect(m_list, &COutputList::HideRequested, this, &QWidget::hide);
}
