/*
 * Lays out one ribbon group: a horizontal row of items above a centred caption. Large buttons go
 * straight into the row. Small buttons and captioned controls go into vertical columns that
 * SmallColumn opens in the row, three items to a column. Adding a large button ends the open
 * column, so small items added after it start a new column to its right. All buttons are a flat,
 * palette-painted tool button that caches its size hint.
 */
#include "app/RibbonGroup.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kSmallPerColumn = 3;
// Padding between the rim and the label, plus one pixel for the rim itself. sizeHint adds it and
// paintEvent takes it off, so the two agree.
constexpr int kPaddingX = 6;
constexpr int kPaddingY = 3;

// A flat command button painted from the palette: a rounded panel while the pointer is over it
// or it is pressed, and with the highlight colour as its rim while it is checked.
class CRibbonButton final : public QToolButton {
public:
    // Auto-raise keeps the button flat unless the pointer is over it.
    explicit CRibbonButton(QWidget* parent) : QToolButton(parent) { setAutoRaise(true); }

    // Layouts ask for it again and again, and measuring the text each time shows in the
    // start-up: the size is kept until the text, icon size, arrangement or font change.
    QSize sizeHint() const override
    {
        // A change in any of the four inputs measures the label again. Example: a 40 by 16 label
        // gives a 54 by 24 hint.
        if (m_sized.text != text() || m_sized.icon != iconSize() || m_sized.style != toolButtonStyle() ||
            m_sized.font != font()) {
            const QSize label = LabelSize();
            m_sized = {text(), iconSize(), toolButtonStyle(), font(),
                       {label.width() + 2 * (kPaddingX + 1), label.height() + 2 * (kPaddingY + 1)}};
        }
        return m_sized.size;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        const bool checked = option.state & QStyle::State_On;
        // A disabled button never gets the hover or pressed panel.
        const bool hot = (option.state & QStyle::State_Enabled) &&
                         (option.state & (QStyle::State_MouseOver | QStyle::State_Sunken));
        if (checked || hot) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(palette().color(checked ? QPalette::Highlight : QPalette::Mid));
            painter.setBrush(palette().midlight());
            // Insetting by half a pixel puts the antialiased one-pixel rim on pixel centres,
            // inside the widget's rectangle.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
        option.rect = rect().adjusted(kPaddingX + 1, kPaddingY + 1, -kPaddingX - 1, -kPaddingY - 1);
        option.state &= ~QStyle::State_Sunken; // the label stays put while pressed
        painter.drawControl(QStyle::CE_ToolButtonLabel, option);
    }

private:
    // What CE_ToolButtonLabel needs for the icon and text of this button.
    QSize LabelSize() const
    {
        const QSize icon = iconSize();
        // Text under the icon: width is the wider of the two, height is icon + 6 + text. Text
        // beside: width is icon + 4 + text, height is the taller. Example: an 18 pixel icon beside
        // a 50 by 16 text gives 72 by 18.
        const QSize label = fontMetrics().size(Qt::TextShowMnemonic, text());
        if (toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
            return {std::max(icon.width(), label.width()), icon.height() + 6 + label.height()};
        return {icon.width() + 4 + label.width(), std::max(icon.height(), label.height())};
    }

    // The inputs the cached size was measured from; sizeHint compares against them.
    struct Sized {
        QString text;
        QSize icon;
        Qt::ToolButtonStyle style = Qt::ToolButtonIconOnly;
        QFont font;
        QSize size;
    };
    mutable Sized m_sized;
};

} // namespace

CRibbonGroup::CRibbonGroup(const QString& title, QWidget* parent) : QWidget(parent)
{
    setObjectName("ribbonGroup");
    // Maximum keeps a group no wider than its hint, so extra space goes to the page's stretch.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 2);
    outer->setSpacing(0);
    m_row = new QHBoxLayout;
    m_row->setSpacing(2);
    m_row->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the row all spare height, which keeps the caption at the bottom.
    outer->addLayout(m_row, 1);
    auto* caption = new QLabel(title, this);
    caption->setObjectName("ribbonGroupTitle");
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    // PlaceholderText gives the caption a muted colour from the palette.
    caption->setForegroundRole(QPalette::PlaceholderText);
    caption->setContentsMargins(0, 2, 0, 0);
    outer->addWidget(caption);
}

QToolButton* CRibbonGroup::AddLarge(QAction* action)
{
    // Ends the open small-item column, so the next small item starts a new column after this
    // button.
    m_column = nullptr;
    auto* button = new CRibbonButton(this);
    button->setObjectName("ribbonLarge");
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Two lines of text plus 4. Example: with a 16 pixel line height the icon is 36 pixels square.
    const int icon = fontMetrics().height() * 2 + 4;
    button->setIconSize(QSize(icon, icon));
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_row->addWidget(button);
    return button;
}

QVBoxLayout* CRibbonGroup::SmallColumn()
{
    // A new column opens when none is open or the open one holds three items. Example: the fourth
    // small item in a row finds m_inColumn == 3 and starts a column.
    if (!m_column || m_inColumn == kSmallPerColumn) {
        m_column = new QVBoxLayout;
        m_column->setSpacing(1);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->addStretch(); // items stack from the top however many the column holds
        m_row->addLayout(m_column);
        m_inColumn = 0;
    }
    // Counts the item the caller is about to add, so each call must be followed by exactly one
    // insertion.
    ++m_inColumn;
    return m_column;
}

QToolButton* CRibbonGroup::AddSmall(QAction* action)
{
    auto* column = SmallColumn();
    auto* button = new CRibbonButton(this);
    button->setObjectName("ribbonSmall");
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const int icon = fontMetrics().height() + 2;
    button->setIconSize(QSize(icon, icon));
    button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    // Inserted above the trailing stretch, so buttons stack from the top.
    column->insertWidget(column->count() - 1, button);
    return button;
}

void CRibbonGroup::AddControl(const QString& caption, QWidget* control)
{
    auto* column = SmallColumn();
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->setContentsMargins(4, 0, 0, 0);
    auto* label = new QLabel(caption, this);
    // As buddy, the label's mnemonic moves focus to the control.
    label->setBuddy(control);
    row->addWidget(label);
    row->addWidget(control);
    // Reparenting makes the group the control's owner.
    control->setParent(this);
    column->insertLayout(column->count() - 1, row);
}
