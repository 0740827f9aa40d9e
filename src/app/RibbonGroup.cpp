#include "app/RibbonGroup.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kSmallPerColumn = 3;
}

CRibbonGroup::CRibbonGroup(const QString& title, QWidget* parent) : QWidget(parent)
{
    setObjectName("ribbonGroup");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 2);
    outer->setSpacing(0);
    m_row = new QHBoxLayout;
    m_row->setSpacing(2);
    m_row->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_row, 1);
    auto* caption = new QLabel(title, this);
    caption->setObjectName("ribbonGroupTitle");
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    outer->addWidget(caption);
}

QToolButton* CRibbonGroup::AddLarge(QAction* action)
{
    m_column = nullptr;
    auto* button = new QToolButton(this);
    button->setObjectName("ribbonLarge");
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const int icon = fontMetrics().height() * 2 + 4;
    button->setIconSize(QSize(icon, icon));
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_row->addWidget(button);
    return button;
}

QVBoxLayout* CRibbonGroup::SmallColumn()
{
    if (!m_column || m_inColumn == kSmallPerColumn) {
        m_column = new QVBoxLayout;
        m_column->setSpacing(1);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_row->addLayout(m_column);
        m_inColumn = 0;
    }
    ++m_inColumn;
    return m_column;
}

QToolButton* CRibbonGroup::AddSmall(QAction* action)
{
    auto* column = SmallColumn();
    auto* button = new QToolButton(this);
    button->setObjectName("ribbonSmall");
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const int icon = fontMetrics().height() + 2;
    button->setIconSize(QSize(icon, icon));
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(button);
    if (m_inColumn == kSmallPerColumn)
        column->addStretch();
    return button;
}

void CRibbonGroup::AddControl(const QString& caption, QWidget* control)
{
    auto* column = SmallColumn();
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->setContentsMargins(4, 0, 0, 0);
    auto* label = new QLabel(caption, this);
    label->setBuddy(control);
    row->addWidget(label);
    row->addWidget(control);
    row->addStretch();
    control->setParent(this);
    column->addLayout(row);
}
