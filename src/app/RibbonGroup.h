#pragma once
// One labelled group of a ribbon page: large buttons side by side, small buttons and small
// controls stacked three to a column.
#include <QWidget>

class QAction;
class QHBoxLayout;
class QVBoxLayout;
class QToolButton;

class CRibbonGroup final : public QWidget {
    Q_OBJECT
public:
    CRibbonGroup(const QString& title, QWidget* parent = nullptr);

    QToolButton* AddLarge(QAction* action);
    QToolButton* AddSmall(QAction* action);
    // A small control with its caption, e.g. a combo box, in the small-item columns.
    void AddControl(const QString& caption, QWidget* control);

private:
    QVBoxLayout* SmallColumn();

    QHBoxLayout* m_row;
    QVBoxLayout* m_column = nullptr;
    int m_inColumn = 0;
};
