#pragma once
// The ribbon: a row of tabs over pages of labelled command groups, with the application menu
// at the left. Changing the tab is signalled so the frame can apply the operating-mode rule.
#include <QWidget>

class CRibbonGroup;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;

class CRibbonBar final : public QWidget {
    Q_OBJECT
public:
    explicit CRibbonBar(QWidget* parent = nullptr);

    int AddTab(const QString& title);
    CRibbonGroup* AddGroup(int tab, const QString& title);
    // The application menu behind the button at the left of the tabs.
    QMenu* ApplicationMenu() const { return m_appMenu; }

    int CurrentTab() const;
    QString TabTitle(int tab) const;
    void SetCurrentTab(int tab);
    int TabCount() const;

signals:
    void CurrentTabChanged(int tab);

private:
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    QToolButton* m_appButton;
    QMenu* m_appMenu;
};
