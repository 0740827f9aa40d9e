/*
 * Applies one of three looks to the whole Qt application. The system look restores the style the
 * desktop gave at the first call, with that style's standard palette. Every other look switches to
 * Fusion with a palette built here: dark for the dark look, light otherwise. DocumentsBackground
 * derives a shade from whatever palette is current.
 */
#include "app/ApplicationLook.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "widgets/CommandId.h"

// Any id other than the three known looks falls back to ID_VIEW_APPLOOK_VS_2008.
int KnownLook(int lookId)
{
    if (lookId != ID_VIEW_APPLOOK_SYSTEM && lookId != ID_VIEW_APPLOOK_VS_2008 && lookId != ID_VIEW_APPLOOK_DARK)
        return ID_VIEW_APPLOOK_VS_2008;
    return lookId;
}

namespace {

// The style the desktop gave the program, before any look replaced it.
const QString& DesktopStyle()
{
    // The static is set on the first call only; later calls return that name even after setStyle.
    static const QString name = QApplication::style()->name();
    return name;
}

void UseStyle(const QString& name)
{
    // Names compare case-insensitively, and the style is replaced only when it differs, so
    // repeating a look does not recreate it.
    if (QApplication::style()->name().compare(name, Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(name));
}

// Every widget is told of a new palette, so the same one is not set again.
void UsePalette(const QPalette& palette)
{
    if (QApplication::palette() != palette)
        QApplication::setPalette(palette);
}

// Declared here because SetApplicationLook uses it before its definition below.
QPalette LookPalette(int lookId);

} // namespace

void SetApplicationLook(int lookId)
{
    // Captures the desktop style before UseStyle may replace it. Without this, a first call with a
    // non-system look would remember Fusion as the desktop style.
    DesktopStyle();
    if (lookId == ID_VIEW_APPLOOK_SYSTEM) {
        UseStyle(DesktopStyle());
        // The palette comes from the style just set, the desktop's own.
        UsePalette(QApplication::style()->standardPalette());
    } else {
        UseStyle(QStringLiteral("Fusion"));
        // Any non-system id, unknown ones included, gets Fusion.
        UsePalette(LookPalette(lookId));
    }
}

namespace {

QPalette LookPalette(int lookId)
{
    // Starts from the current style's standard palette, which is Fusion's when called from
    // SetApplicationLook, so roles not set here keep that style's defaults.
    QPalette p = QApplication::style()->standardPalette();
    if (lookId == ID_VIEW_APPLOOK_DARK) {
        p.setColor(QPalette::Window, QColor(0x2b, 0x2f, 0x36));
        p.setColor(QPalette::WindowText, QColor(0xe6, 0xe8, 0xeb));
        p.setColor(QPalette::Base, QColor(0x22, 0x25, 0x2b));
        p.setColor(QPalette::AlternateBase, QColor(0x2b, 0x2f, 0x36));
        p.setColor(QPalette::Text, QColor(0xe6, 0xe8, 0xeb));
        p.setColor(QPalette::Button, QColor(0x33, 0x38, 0x40));
        p.setColor(QPalette::ButtonText, QColor(0xe6, 0xe8, 0xeb));
        p.setColor(QPalette::Mid, QColor(0x4a, 0x50, 0x5a));
        p.setColor(QPalette::Midlight, QColor(0x3d, 0x43, 0x4c));
        p.setColor(QPalette::Dark, QColor(0x1c, 0x1f, 0x24));
        p.setColor(QPalette::ToolTipBase, QColor(0x33, 0x38, 0x40));
        p.setColor(QPalette::ToolTipText, QColor(0xe6, 0xe8, 0xeb));
        p.setColor(QPalette::PlaceholderText, QColor(0x9a, 0xa3, 0xad));
        // Disabled text roles get their own colour so disabled text differs from enabled text.
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7a, 0x80, 0x88));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7a, 0x80, 0x88));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7a, 0x80, 0x88));
    } else {
        // Every id other than dark, ID_VIEW_APPLOOK_VS_2008 included, gets these light
        // adjustments.
        p.setColor(QPalette::Window, QColor(0xf3, 0xf4, 0xf6));
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::Midlight, QColor(0xe4, 0xe9, 0xf0));
        p.setColor(QPalette::Mid, QColor(0xc6, 0xcc, 0xd4));
        p.setColor(QPalette::PlaceholderText, QColor(0x6b, 0x72, 0x7c));
    }
    // Both palettes share the highlight.
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

} // namespace

QColor DocumentsBackground(int lookId)
{
    // darker(f) scales the colour's value by 100 / f: a window value of 250 becomes 200 with 125,
    // or 235 with 106. It reads the current application palette, so it follows a look only after
    // SetApplicationLook.
    return QApplication::palette().color(QPalette::Window).darker(lookId == ID_VIEW_APPLOOK_DARK ? 125 : 106);
}
