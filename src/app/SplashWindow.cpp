/*
 * Shows a single borderless, always-on-top about window and closes it when its timer runs out or
 * at the first key or mouse press anywhere in the program. ShowSplash creates the window on first
 * use, keeps it in s_current and restarts its timer on every call. The application-wide event
 * filter installed by the constructor swallows the press that closes the window. Fonts for the
 * three text bands are fitted on the first paint and then cached, because the texts and the window
 * size never change. On close, the window deletes itself, and its destructor clears s_current so
 * the next ShowSplash builds a new one.
 */
#include "app/SplashWindow.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "widgets/IconFactory.h"

// The one open window, or null; set by ShowSplash and cleared only by the destructor.
CSplashWindow* CSplashWindow::s_current = nullptr;

namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 380;
constexpr int kMargin = 20;
// Bands of the picture the texts are fitted into, top to bottom, without overlap.
constexpr int kTitleTop = 160, kTitleHeight = 50;
// The lines band starts where the title band ends (160 + 50 = 210), and the credits band starts 2
// pixels after the lines band ends (210 + 110 = 320).
constexpr int kLinesTop = 210, kLinesHeight = 110;
constexpr int kCreditsTop = 322, kCreditsHeight = 40;
constexpr int kLargestPoints = 72;

QStringList Texts(const std::vector<std::string>& lines)
{
    QStringList out;
    for (const auto& l : lines)
        out.append(QString::fromStdString(l));
    return out;
}

} // namespace

std::optional<QFont> CSplashWindow::FittedFont(const QFont& base, const QStringList& lines, int width, int height)
{
    // No lines need no font; without this the per-line height would divide by zero and a
    // group that can never overflow would grow without end.
    if (lines.isEmpty() || width <= 0 || height <= 0)
        return std::nullopt;
    // Each line gets an equal share of the band: 110 pixels for 3 lines allows 36 pixels per line.
    const int lineLimit = height / lines.size();
    QFont font = base;
    // Returned when even 8 points overflows.
    int fitted = 6;
    // Sizes grow until the first one that is too wide or too tall, so the result is the last size
    // that fitted, e.g. 30 if 32 is the first to overflow.
    for (int points = 8; points <= kLargestPoints; points += 2) {
        font.setPointSize(points);
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        if (widest > width || metrics.height() > lineLimit)
            break;
        fitted = points;
    }
    font.setPointSize(fitted);
    return font;
}

CSplashWindow* CSplashWindow::Current() { return s_current; }

CSplashWindow* CSplashWindow::ShowSplash(QWidget* mainFrame, const VersionInfo& info, int milliseconds)
{
    // A second call while a window is open reuses it and keeps its texts; only the timer and the
    // raise take effect.
    if (!s_current)
        s_current = new CSplashWindow(mainFrame, info);
    s_current->Restart(milliseconds);
    s_current->show();
    s_current->raise();
    s_current->update();
    return s_current;
}

CSplashWindow::CSplashWindow(QWidget* mainFrame, const VersionInfo& info)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_mainFrame(mainFrame)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false); // an open about box never keeps the program alive
    setObjectName("aboutBox");
    setWindowTitle(QString::fromStdString(info.title));
    setCursor(Qt::ArrowCursor);
    setFixedSize(kWidth, kHeight);
    m_title = QStringList{QString::fromStdString(info.title)};
    // A std::vector of strings is built from the range of info.lines, so Texts can take it.
    m_lines = Texts({info.lines.begin(), info.lines.end()});
    m_credits = Texts(info.credits);

    // Centred over the main frame's outer geometry, or over the primary screen's usable area when
    // there is no main frame.
    const QRect around = mainFrame ? mainFrame->frameGeometry() : QApplication::primaryScreen()->availableGeometry();
    move(around.center() - rect().center());

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CSplashWindow::CloseSplash);
    // Installed on the application, so presses aimed at any widget pass through eventFilter first.
    qApp->installEventFilter(this);
}

CSplashWindow::~CSplashWindow()
{
    qApp->removeEventFilter(this);
    s_current = nullptr;
}

// Stopping first means the new interval counts from now; a value of 0 or less leaves the window
// open until a press.
void CSplashWindow::Restart(int milliseconds)
{
    m_timer.stop();
    if (milliseconds > 0)
        m_timer.start(milliseconds);
}

void CSplashWindow::CloseSplash()
{
    // Removed before close so no further press is swallowed while deletion waits; close() with
    // WA_DeleteOnClose deletes the object later, so m_mainFrame is still readable below.
    qApp->removeEventFilter(this);
    close();
    if (m_mainFrame)
        m_mainFrame->update();
}

bool CSplashWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::ShortcutOverride:
        // A shortcut override is accepted and swallowed without closing, so no shortcut fires; the
        // key press that follows then closes the window.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // no shortcut fires; the key press that follows closes the box
            return true;
        }
        // Returning true also swallows the press, so the click that dismisses the window does
        // nothing else.
        CloseSplash();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

QPixmap CSplashWindow::Picture(const QSize& size, qreal ratio)
{
    // The pixmap has device pixels (size times ratio), but the ratio makes the painter use logical
    // coordinates, so the drawing is the same on any screen scale.
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0xe9, 0xf2, 0xfb));
    sky.setColorAt(1, QColor(0xfd, 0xfe, 0xff));
    p.fillRect(QRect(QPoint(0, 0), size), sky);
    // A controller face with its status lights, the program's emblem.
    const QRectF face(size.width() / 2.0 - 70, 28, 140, 104);
    p.setPen(QPen(QColor(0x37, 0x41, 0x4f), 2));
    p.setBrush(QColor(0xf4, 0xf6, 0xf8));
    p.drawRoundedRect(face, 12, 12);
    p.setBrush(QColor(0x17, 0x2a, 0x3a));
    p.drawRoundedRect(face.adjusted(14, 14, -14, -44), 5, 5);
    p.setPen(QPen(QColor(0x6f, 0xd0, 0x8f), 2));
    p.drawPolyline(QPolygonF({face.topLeft() + QPointF(22, 40), face.topLeft() + QPointF(48, 40), face.topLeft() + QPointF(58, 24),
                              face.topLeft() + QPointF(72, 52), face.topLeft() + QPointF(84, 34), face.topLeft() + QPointF(118, 34)}));
    const QColor lights[] = {QColor(0x2e, 0x9e, 0x4f), QColor(0xe8, 0xa3, 0x3b), QColor(0xd6, 0x45, 0x41)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(lights[i]);
        p.drawEllipse(face.bottomLeft() + QPointF(40 + i * 30, -22), 7, 7);
    }
    p.setPen(QPen(QColor(0xc8, 0xd3, 0xdf), 1));
    // A divider 4 pixels above the credits band, inset by four margins on each side.
    p.drawLine(QPointF(kMargin * 4, kCreditsTop - 4), QPointF(size.width() - kMargin * 4, kCreditsTop - 4));
    p.setPen(QPen(QColor(0x9a, 0xa8, 0xb8), 1));
    p.setBrush(Qt::NoBrush);
    // Offset by half a pixel so the 1-pixel pen covers exactly the outer pixels.
    p.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    return picture;
}

void CSplashWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The picture is redrawn on every paint; only the fonts are cached.
    p.drawPixmap(0, 0, Picture(size(), devicePixelRatioF()));
    const int w = width() - 2 * kMargin;
    if (!m_fitted) {
        QFont base("Arial");
        base.setStyleHint(QFont::SansSerif);
        QFont bold = base;
        bold.setBold(true);
        m_titleFont = FittedFont(bold, m_title, w, kTitleHeight);
        m_linesFont = FittedFont(base, m_lines, w, kLinesHeight);
        m_creditsFont = FittedFont(base, m_credits, w, kCreditsHeight);
        m_fitted = true;
    }
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::TransparentMode);
    auto drawBlock = [&](const std::optional<QFont>& font, const QStringList& lines, int top, int height) {
        if (!font)
            return;
        p.setFont(*font);
        const int lineHeight = QFontMetrics(*font).height();
        int y = top;
        for (const QString& line : lines) {
            // A block stops at the first line whose bottom would pass the band's end by more than
            // half a line. With top 322, height 40 and 16-pixel lines, the line at y 354 ends at
            // 370, which is not past 322 + 40 + 8, so it is drawn; the next one is not.
            if (y + lineHeight > top + height + lineHeight / 2)
                break;
            p.drawText(QRect(kMargin, y, w, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += lineHeight;
        }
    };
    if (m_titleFont) {
        p.setFont(*m_titleFont);
        // The title is word-wrapped within its whole band rather than drawn line by line; only its
        // first entry is drawn.
        p.drawText(QRect(kMargin, kTitleTop, w, kTitleHeight), Qt::AlignCenter | Qt::TextWordWrap, m_title.value(0));
    }
    drawBlock(m_linesFont, m_lines, kLinesTop, kLinesHeight);
    drawBlock(m_creditsFont, m_credits, kCreditsTop, kCreditsHeight);
}
