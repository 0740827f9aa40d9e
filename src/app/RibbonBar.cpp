#include "app/RibbonBar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/RibbonGroup.h"

namespace {

// Light, flat ribbon: the selected tab joins the page, groups are divided by thin rules.
const char* kStyle = R"(
CRibbonBar { background: palette(window); }
QTabBar#ribbonTabs::tab { padding: 5px 14px; border: 1px solid transparent; border-bottom: none;
                          margin-right: 1px; background: transparent; }
QTabBar#ribbonTabs::tab:selected { background: palette(base); border-color: palette(mid);
                                   border-top: 2px solid palette(highlight); }
QTabBar#ribbonTabs::tab:hover:!selected { background: palette(midlight); }
QStackedWidget#ribbonPages { background: palette(base); border-top: 1px solid palette(mid);
                             border-bottom: 1px solid palette(mid); }
QLabel#ribbonGroupTitle { color: palette(placeholder-text); padding-top: 2px; }
QToolButton#ribbonLarge, QToolButton#ribbonSmall { padding: 2px 4px; border: 1px solid transparent;
                                                   border-radius: 3px; }
QToolButton#ribbonLarge:hover, QToolButton#ribbonSmall:hover { background: palette(midlight);
                                                               border-color: palette(mid); }
QToolButton#ribbonLarge:checked, QToolButton#ribbonSmall:checked { background: palette(midlight);
                                                                   border-color: palette(highlight); }
QToolButton#ribbonAppButton { background: palette(highlight); color: palette(highlighted-text);
                              padding: 4px 14px; border: none; font-weight: bold; }
QToolButton#ribbonAppButton::menu-indicator { image: none; }
)";

} // namespace

CRibbonBar::CRibbonBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("ribbon");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(kStyle);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(6);
    m_appButton = new QToolButton(this);
    m_appButton->setObjectName("ribbonAppButton");
    m_appButton->setText(tr("File"));
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    m_appMenu = new QMenu(m_appButton);
    m_appButton->setMenu(m_appMenu);
    top->addWidget(m_appButton);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName("ribbonTabs");
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setDocumentMode(true);
    top->addWidget(m_tabs);
    top->addStretch();
    layout->addLayout(top);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName("ribbonPages");
    m_pages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_pages);

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        m_pages->setCurrentIndex(tab);
        emit CurrentTabChanged(tab);
    });
}

int CRibbonBar::AddTab(const QString& title)
{
    auto* page = new QWidget(m_pages);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 3, 4, 2);
    row->setSpacing(0);
    row->addStretch();
    m_pages->addWidget(page);
    const QSignalBlocker block(m_tabs); // the first tab must not count as a user's change
    return m_tabs->addTab(title);
}

CRibbonGroup* CRibbonBar::AddGroup(int tab, const QString& title)
{
    QWidget* page = m_pages->widget(tab);
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    auto* group = new CRibbonGroup(title, page);
    const int at = row->count() - 1; // before the stretch
    if (at > 0) {
        auto* rule = new QFrame(page);
        rule->setFrameShape(QFrame::VLine);
        rule->setFrameShadow(QFrame::Plain);
        rule->setStyleSheet("color: palette(midlight);");
        row->insertWidget(at, rule);
    }
    row->insertWidget(row->count() - 1, group);
    return group;
}

int CRibbonBar::CurrentTab() const { return m_tabs->currentIndex(); }

QString CRibbonBar::TabTitle(int tab) const { return m_tabs->tabText(tab); }

void CRibbonBar::SetCurrentTab(int tab) { m_tabs->setCurrentIndex(tab); }

int CRibbonBar::TabCount() const { return m_tabs->count(); }
