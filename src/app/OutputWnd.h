#pragma once
// The "Log" pane at the bottom of the main frame.
#include <QDockWidget>

class COutputList;

class COutputWnd final : public QDockWidget {
    Q_OBJECT
public:
    explicit COutputWnd(QWidget* parent = nullptr);
    COutputList* List() const { return m_list; }

private:
    COutputList* m_list;
};
