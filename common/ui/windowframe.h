#pragma once
// The frame of every window but the administration program's main window:
// a title and a border, no title-bar buttons (no close box, no minimise or
// maximise, no system menu); the window's own buttons close it.
//
// Qt cannot say this to an X11 window manager: for a title without buttons
// it writes _MOTIF_WM_HINTS with no decorations field at all, and the window
// manager then draws its defaults, buttons included. So the hints are
// written here, after Qt, each time the window is shown.
//
// Some window managers (openbox among them) never take a close or minimise
// button away for hints. For those the frame also keeps the rules itself:
// the window manager's close does nothing to a dialog, and a minimise of a
// dialog is undone at once.

#include <QPoint>
#include <QRect>
#include <QtGlobal>
#include <optional>

class QKeyEvent;
class QWidget;

// The flags for such a window. type is Qt::Dialog for dialogs and message
// boxes, Qt::Window for a program's only window (the bell runner's).
Qt::WindowFlags DialogFlags(Qt::WindowType type = Qt::Dialog);

// Escape would close a dialog that closes only by its own buttons: true when
// the key is Escape and was taken, so that nothing happens.
bool SwallowEscape(QKeyEvent *event);

// The Motif window-manager hints (the property's five 32-bit fields).
struct MotifWmHints
{
    enum : quint32 {
        FlagFunctions = 0x1,
        FlagDecorations = 0x2,

        FuncAll = 0x01,
        FuncResize = 0x02,
        FuncMove = 0x04,
        FuncMinimize = 0x08,
        FuncMaximize = 0x10,
        FuncClose = 0x20,

        DecorAll = 0x01,
        DecorBorder = 0x02,
        DecorResizeHandle = 0x04,
        DecorTitle = 0x08,
        DecorMenu = 0x10,
        DecorMinimize = 0x20,
        DecorMaximize = 0x40,
    };
    quint32 flags = 0;
    quint32 functions = 0;
    quint32 decorations = 0;
    qint32 inputMode = 0;
    quint32 status = 0;

    friend bool operator==(const MotifWmHints &, const MotifWmHints &) = default;
};

// Title and border; the window can be moved, and resized only when it is
// not of fixed size. Nothing else: no close, minimise or maximise.
MotifWmHints DialogMotifHints(bool resizable);

// What the window is, which decides the rest of its frame's rules.
enum class FrameRole {
    // Centred at every showing; only its own buttons close it; a minimise
    // is undone.
    Dialog,
    // Placed by Qt over its owner; the window manager's close answers it as
    // the box's rules say; a minimise is undone.
    MessageBox,
    // The bell runner's window: placed by the runner itself (centred once,
    // at start-up), so that it comes back from the notification icon where
    // it was left; it may be minimised. A close from the window manager
    // reaches it: a taskbar's "Close" is such a request, and X11 does not
    // tell it apart from the title bar's or Alt+F4.
    ProgramWindow,
};

// Gives window the dialog frame: writes the hints at each showing and keeps
// the rules of its role. Call once, after the window's flags are set.
void UseDialogFrame(QWidget *window, FrameRole role = FrameRole::Dialog);

// The top-left corner that puts a client area of size at the centre of area.
QPoint CentredPos(const QRect &area, const QSize &size);
// Centres window's client area on the available area of its screen. The
// window manager's frame is not counted: its size is not known before the
// window is first mapped, so counting it would place the first showing
// differently from the later ones.
void CentreOnScreen(QWidget *window);

// The hints written on the window, read back from the X server; nothing on
// another platform or before the window exists.
std::optional<MotifWmHints> WrittenMotifHints(const QWidget *window);
