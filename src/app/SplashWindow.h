#pragma once
// The about box: a borderless picture with the product name, company, version, legal notice,
// comments and credits drawn over it. It closes after its timer or at the first key or mouse
// press anywhere in the program; that press is swallowed.
#include <QFont>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "base/VersionInfo.h"

class CSplashWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAboutMilliseconds = 10000;

    // Opens the window, or restarts the timer of the one already open; 0 means no timer.
    static CSplashWindow* ShowSplash(QWidget* mainFrame, const VersionInfo& info, int milliseconds = kAboutMilliseconds);
    static CSplashWindow* Current();

    // The largest font, from 8 points up in steps of 2, at which every line is at most `width`
    // wide and `height` / lines tall. None for no lines.
    static std::optional<QFont> FittedFont(const QFont& base, const QStringList& lines, int width, int height);

    bool TimerActive() const { return m_timer.isActive(); }
    int TimerInterval() const { return m_timer.interval(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSplashWindow(QWidget* mainFrame, const VersionInfo& info);
    ~CSplashWindow() override;
    void Restart(int milliseconds);
    void CloseSplash();
    static QPixmap Picture(const QSize& size, qreal ratio);

    static CSplashWindow* s_current;
    QWidget* m_mainFrame;
    QStringList m_title;
    QStringList m_lines;
    QStringList m_credits;
    QTimer m_timer;
    bool m_fitted = false;
    std::optional<QFont> m_titleFont, m_linesFont, m_creditsFont;
};
