/*
 * Builds the ribbon from three palette-painted widgets: a "File" button with a drop-down menu and
 * a flat tab bar on a top row, above a stack of pages with one page per tab. AddTab creates a page
 * and its tab together, so a tab's index is also its page's index. AddGroup relies on that index
 * to find the page, and the tab bar's currentChanged uses it to pick the page shown before
 * re-emitting the index as CurrentTabChanged. Each page's row ends in a stretch, and groups are
 * inserted in front of it.
 */
#include "app/RibbonBar.h"

#include <QHash>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOptionFocusRect>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/RibbonGroup.h"

namespace {

// The ribbon is painted from the palette alone, so a change of look reaches it with the palette,
// and no style sheet makes every widget under it costlier to create and lay out.

constexpr int kTabPaddingX = 14;
constexpr int kTabPaddingY = 5;
// Counted into each tab's width by tabSizeHint and cut off again in paintEvent, so neighbouring
// tabs show a one-pixel split.
constexpr int kTabGap = 1;

// Flat tabs: the selected one joins the page under it, with the highlight colour along its top.
class CRibbonTabs final : public QTabBar {
public:
    // Tracking delivers mouse moves with no button held, which the hover highlight needs.
    explicit CRibbonTabs(QWidget* parent) : QTabBar(parent) { setMouseTracking(true); }

protected:
    // The tab bar asks for every tab's size at each layout; the widths of the titles are kept
    // for the font they were measured in.
    QSize tabSizeHint(int index) const override
    {
        // Widths measured in another font would be wrong, so a font change empties the cache and
        // every title is measured again.
        if (m_measuredFont != font()) {
            m_measuredFont = font();
            m_titleWidths.clear();
        }
        const QString title = tabText(index);
        auto width = m_titleWidths.constFind(title);
        if (width == m_titleWidths.constEnd())
            width = m_titleWidths.insert(title, fontMetrics().horizontalAdvance(title));
        // Worked example: a title 40 pixels wide gives 40 + 28 + 2 + 1 = 71 pixels. The height is
        // the line height plus 12.
        return {*width + 2 * kTabPaddingX + 2 + kTabGap, fontMetrics().height() + 2 * kTabPaddingY + 2};
    }
    // Equal to the hint, so the bar does not squeeze a tab below its title's width.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QPalette& colours = palette();
        for (int i = 0; i < count(); ++i) {
            // Drops the gap column at the right so it stays unpainted between tabs.
            const QRect tab = tabRect(i).adjusted(0, 0, -kTabGap, 0);
            // The current tab takes the pages' base colour with Mid side rules, which joins it to
            // the page under it; its top two pixels get the highlight.
            if (i == currentIndex()) {
                painter.fillRect(tab, colours.base());
                painter.setPen(colours.color(QPalette::Mid));
                painter.drawLine(tab.topLeft(), tab.bottomLeft());
                painter.drawLine(tab.topRight(), tab.bottomRight());
                painter.fillRect(QRect(tab.left(), tab.top(), tab.width(), 2), colours.highlight());
            } else if (i == m_hover) {
                painter.fillRect(tab, colours.midlight());
            }
            // The text colour follows whether the bar is enabled.
            painter.setPen(colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
            painter.drawText(tab, Qt::AlignCenter, tabText(i));
            // The focus frame is drawn only on the current tab, and only while the bar has
            // keyboard focus.
            if (i == currentIndex() && hasFocus()) {
                QStyleOptionFocusRect focus;
                focus.initFrom(this);
                focus.rect = tab.adjusted(3, 4, -3, -2);
                style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
            }
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // tabAt gives -1 over empty space, which clears the hover.
        SetHover(tabAt(event->position().toPoint()));
        QTabBar::mouseMoveEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        SetHover(-1);
        QTabBar::leaveEvent(event);
    }

private:
    void SetHover(int tab)
    {
        // Repaints only when the hovered tab changes, not on every mouse move.
        if (tab != m_hover) {
            m_hover = tab;
            update();
        }
    }

    // -1 means the pointer is over no tab.
    int m_hover = -1;
    mutable QFont m_measuredFont;
    mutable QHash<QString, int> m_titleWidths;
};

// The pages on the base colour between two thin rules.
class CRibbonPages final : public QStackedWidget {
public:
    explicit CRibbonPages(QWidget* parent) : QStackedWidget(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // The one-pixel top and bottom margins keep the pages' content off the two rules that
        // paintEvent draws.
        setContentsMargins(0, 1, 0, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().base());
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, width() - 1, 0);
        painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
};

// "File", bold in the highlight colour at the left of the tabs.
class CRibbonAppButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

    QSize sizeHint() const override
    {
        // Measured in bold because it is painted bold; 36 and 10 pixels are the padding around the
        // text.
        const QFontMetrics metrics(Bold());
        return {metrics.horizontalAdvance(text()) + 36, metrics.height() + 10};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor fill = palette().color(QPalette::Highlight);
        // A pressed button is darker and a hovered one lighter than the highlight fill.
        painter.fillRect(rect(), isDown() ? fill.darker(115) : underMouse() ? fill.lighter(110) : fill);
        painter.setPen(palette().color(QPalette::HighlightedText));
        painter.setFont(Bold());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }

private:
    // Made from the font the button inherits each time: a font set on the button would no
    // longer follow the application's.
    QFont Bold() const
    {
        QFont bold = font();
        bold.setBold(true);
        return bold;
    }
};

} // namespace

CRibbonBar::CRibbonBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("ribbon");
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(6);
    m_appButton = new CRibbonAppButton(this);
    m_appButton->setObjectName("ribbonAppButton");
    m_appButton->setText(tr("File"));
    // InstantPopup opens the menu on any press, without a separate arrow.
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    m_appMenu = new QMenu(m_appButton);
    m_appButton->setMenu(m_appMenu);
    top->addWidget(m_appButton);

    m_tabs = new CRibbonTabs(this);
    m_tabs->setObjectName("ribbonTabs");
    // Without the base line and with non-expanding tabs, each tab keeps the width of its hint, and
    // the pages draw the rule under the tabs.
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setDocumentMode(true);
    top->addWidget(m_tabs);
    // The stretch keeps the button and tabs packed at the left.
    top->addStretch();
    layout->addLayout(top);

    m_pages = new CRibbonPages(this);
    m_pages->setObjectName("ribbonPages");
    // A fixed vertical policy keeps the ribbon at its pages' hinted height.
    m_pages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_pages);

    // The tab index is used directly as the page index, which holds because AddTab adds both at
    // once.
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
    // An empty page row holds only this stretch; AddGroup inserts groups before it.
    row->addStretch();
    m_pages->addWidget(page);
    const QSignalBlocker block(m_tabs); // the first tab must not count as a user's change
    return m_tabs->addTab(title);
}

CRibbonGroup* CRibbonBar::AddGroup(int tab, const QString& title)
{
    // tab must be an index that AddTab returned, since the page and its QHBoxLayout come from
    // there.
    QWidget* page = m_pages->widget(tab);
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    auto* group = new CRibbonGroup(title, page);
    // Example: after one group the row is (group, stretch), so at = 1 and a rule goes first. The
    // first group sees at = 0 and gets no rule.
    const int at = row->count() - 1; // before the stretch
    if (at > 0) {
        auto* rule = new QWidget(page);
        rule->setFixedWidth(1);
        rule->setBackgroundRole(QPalette::Midlight);
        rule->setAutoFillBackground(true);
        row->insertWidget(at, rule);
    }
    // Recomputed because inserting the rule made the row one item longer.
    row->insertWidget(row->count() - 1, group);
    return group;
}

int CRibbonBar::CurrentTab() const { return m_tabs->currentIndex(); }

QString CRibbonBar::TabTitle(int tab) const { return m_tabs->tabText(tab); }

void CRibbonBar::SetCurrentTab(int tab) { m_tabs->setCurrentIndex(tab); }

int CRibbonBar::TabCount() const { return m_tabs->count(); }
