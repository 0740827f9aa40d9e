#pragma once
// CGroupBoxColor: a group frame drawn in the look's own colours (frame in the shadow colour,
// caption in the text colour over the face colour), whatever the widget style would draw.
#include <QGroupBox>

class CGroupBoxColor final : public QGroupBox {
    Q_OBJECT
public:
    explicit CGroupBoxColor(const QString& caption, QWidget* parent = nullptr);
    void SetCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
};
