#include "altkeyguard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace {

class AltKeyGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // A chord that matched a shortcut never arrives here as a key press;
        // one that reaches a widget has no button to press, and its text is
        // not typing. Menus read their own mnemonics from key presses.
        if (e->type() != QEvent::KeyPress || !o->isWidgetType() || qobject_cast<QMenu *>(o))
            return false;
        const auto *k = static_cast<QKeyEvent *>(e);
        return k->modifiers().testFlag(Qt::AltModifier) && !k->text().isEmpty() && k->text().at(0).isPrint();
    }
};

} // namespace

void InstallAltKeyGuard()
{
    static QPointer<AltKeyGuard> guard;
    if (guard || !qApp)
        return;
    guard = new AltKeyGuard(qApp);
    qApp->installEventFilter(guard);
}
