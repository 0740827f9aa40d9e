#pragma once
// The list of display lines in the log pane. It keeps the newest lines only (the log file keeps
// every line) and offers Copy, Clear and Hide on a right click.
#include <QListWidget>

class COutputList final : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 10000;

    explicit COutputList(QWidget* parent = nullptr);

    void AddLine(const QString& line);
    // The selected lines, in the order they were logged, one per line.
    QString SelectedText() const;
    void CopySelection() const;

signals:
    void HideRequested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
