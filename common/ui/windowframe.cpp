/*
 * Gives windows a frame with a title and border but no title-bar buttons, and enforces the rules
 * of each window's role. UseDialogFrame attaches a FrameKeeper to the window as an event filter.
 * On each Show the program raises itself, the keeper centres a dialog and then writes the Motif
 * hints through the X connection, replacing the property Qt set. Spontaneous closes of dialogs are
 * refused, and a minimise of any role but ProgramWindow is undone on the next event-loop turn.
 * WrittenMotifHints reads the same property back; without an X connection both it and the hint
 * writer do nothing.
 */
#include "windowframe.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>
#endif

Qt::WindowFlags DialogFlags(Qt::WindowType type)
{
    // CustomizeWindowHint drops Qt's default title-bar buttons, and WindowTitleHint keeps only the
    // title.
    return type | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
}

bool SwallowEscape(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    event->accept();
    return true;
}

MotifWmHints DialogMotifHints(bool resizable)
{
    MotifWmHints h;
    h.flags = MotifWmHints::FlagFunctions | MotifWmHints::FlagDecorations;
    // A fixed-size window gets functions 0x04 (move only) and a resizable one 0x06; flags are 0x03
    // and decorations 0x0A.
    h.functions = MotifWmHints::FuncMove | (resizable ? MotifWmHints::FuncResize : 0u);
    h.decorations = MotifWmHints::DecorTitle | MotifWmHints::DecorBorder;
    return h;
}

QPoint CentredPos(const QRect &area, const QSize &size)
{
    // Example: in the area (0,0,1920,1040), a 400x300 client gets (760,370); a window larger than
    // the area gets a top-left above or left of it.
    return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2};
}

void CentreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // setGeometry places the client area itself, whatever the frame.
    window->setGeometry(QRect(CentredPos(screen->availableGeometry(), window->size()), window->size()));
}

namespace {

#if QT_CONFIG(xcb)
xcb_connection_t *x11Connection()
{
    // Off X11, for example on Wayland, there is no X11 interface, so the hint code returns early.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t motifAtom(xcb_connection_t *c)
{
    static const char name[] = "_MOTIF_WM_HINTS";
    // With only_if_exists 0 the atom is created if missing; the length leaves out the terminating
    // zero.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}
#endif

void writeHints(QWidget *window)
{
#if QT_CONFIG(xcb)
    xcb_connection_t *c = x11Connection();
    // Checking the handle first returns early while no native window exists, so winId() below does
    // not create one.
    if (!c || !window->windowHandle())
        return;
    const xcb_atom_t atom = motifAtom(c);
    if (atom == XCB_ATOM_NONE)
        return;
    // A window given a fixed size has equal minimum and maximum, so it gets no resize function.
    const bool resizable = window->minimumSize() != window->maximumSize();
    const MotifWmHints h = DialogMotifHints(resizable);
    const quint32 data[5] = {h.flags, h.functions, h.decorations, quint32(h.inputMode), h.status};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom, atom, 32, 5, data);
    // Flushed so the property reaches the server before the window is mapped.
    xcb_flush(c);
#else
    Q_UNUSED(window);
#endif
}

class FrameKeeper : public QObject
{
public:
    // Parented to the window, so the keeper is deleted along with it.
    FrameKeeper(QWidget *window, FrameRole role) : QObject(window), m_window(window), m_role(role) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // Before the window is mapped: the window manager reads both
            // the hints and the position when it takes the window.
            if (!event->spontaneous())
                shown();
            break;
        case QEvent::Close:
            // A close from the window manager (its close box, Alt+F4); the
            // window's own buttons close it with a close of their own.
            if (event->spontaneous() && m_role == FrameRole::Dialog) {
                // Ignored and filtered out, so the dialog never receives this close.
                event->ignore();
                return true;
            }
            break;
        case QEvent::WindowStateChange:
            if (m_window->isMinimized() && m_role != FrameRole::ProgramWindow)
                QTimer::singleShot(0, this, [this] { restore(); });
            break;
        default:
            break;
        }
        return false;
    }

private:
    void shown()
    {
        if (m_role == FrameRole::Dialog)
            CentreOnScreen(m_window);
        writeHints(m_window);
    }

    // A modal dialog minimised (the window manager takes its owner along)
    // would leave the program with no window to return to.
    void restore()
    {
        // Checked again because the window may be closed, restored or destroyed before the queued
        // call runs.
        if (!m_window || !m_window->isVisible() || !m_window->isMinimized())
            return;
        // The owner is restored first so that the dialog can come back over it.
        if (QWidget *owner = m_window->parentWidget() ? m_window->parentWidget()->window() : nullptr) {
            if (owner->isMinimized())
                owner->setWindowState(owner->windowState() & ~Qt::WindowMinimized);
        }
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
        m_window->raise();
        m_window->activateWindow();
    }

    // Becomes null if the window is destroyed.
    QPointer<QWidget> m_window;
    FrameRole m_role;
};

} // namespace

void UseDialogFrame(QWidget *window, FrameRole role)
{
    window->installEventFilter(new FrameKeeper(window, role));
}

std::optional<MotifWmHints> WrittenMotifHints(const QWidget *window)
{
#if QT_CONFIG(xcb)
    xcb_connection_t *c = x11Connection();
    if (!c || !window->windowHandle())
        return std::nullopt;
    const xcb_atom_t atom = motifAtom(c);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), atom, atom, 0, 5), nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<MotifWmHints> result;
    // Fewer than five 32-bit items, or another format, leaves the result empty.
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= int(5 * sizeof(quint32))) {
        quint32 v[5];
        std::memcpy(v, xcb_get_property_value(reply), sizeof v);
        result = MotifWmHints{v[0], v[1], v[2], qint32(v[3]), v[4]};
    }
    std::free(reply);
    return result;
#else
    Q_UNUSED(window);
    return std::nullopt;
#endif
}
