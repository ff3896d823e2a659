#pragma once
// Drives a window as a user would: its widgets are found by objectName,
// buttons are pressed only while the user could press them, text is typed key
// by key.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>
#include <algorithm>

namespace Drive {

template <typename T = QWidget>
T *Get(const QWidget *w, const QString &name)
{
    T *c = w ? w->template findChild<T *>(name) : nullptr;
    if (!c)
        qWarning("no child %s", qPrintable(name));
    return c;
}

// False (with a warning) when the button is hidden or disabled.
inline bool Click(QWidget *w, const QString &name)
{
    QAbstractButton *b = Get<QAbstractButton>(w, name);
    if (!b || !b->isVisibleTo(w) || !b->isEnabled()) {
        qWarning("button %s cannot be pressed", qPrintable(name));
        return false;
    }
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

inline void Type(QWidget *w, const QString &field, const QString &text)
{
    QTest::keyClicks(Get<QLineEdit>(w, field), text);
}

inline void Clear(QWidget *w, const QString &field)
{
    QLineEdit *e = Get<QLineEdit>(w, field);
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
}

inline void Enter(QWidget *w, const QString &field)
{
    QTest::keyClick(Get<QLineEdit>(w, field), Qt::Key_Return);
}

// Presses a shortcut chord into `target` as a user does. A shortcut presses
// its button with a short animation and clicks it when the animation ends;
// this returns once every button of the window is up again, so whatever the
// click does is done, however slowly the machine runs.
template <typename Key>   // Qt::Key, or a char as QTest types it
void Chord(QWidget *target, Key key, Qt::KeyboardModifiers mods)
{
    QWidget *window = target->window();
    QTest::keyClick(target, key, mods);
    auto anyDown = [window] {
        const auto buttons = window->findChildren<QAbstractButton *>();
        return std::any_of(buttons.begin(), buttons.end(), [](QAbstractButton *b) { return b->isDown(); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(!anyDown(), 20000);
}

// Presses Alt+letter, with and without Shift, into every text field of the
// window that takes typing (and every pick list), for each letter that is not
// the shortcut of a button the user can press now. Letters of hidden or
// disabled buttons are pressed too. Returns "<field>:<chord>" for each chord
// that changed what a field shows.
inline QStringList AltChordsThatType(QWidget *window)
{
    QString active;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        const QString text = b->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < text.size() && b->isVisibleTo(window) && b->isEnabled())
            active += text.at(amp + 1).toLower();
    }
    auto shown = [](QWidget *w) -> QString {
        if (auto *e = qobject_cast<QLineEdit *>(w))
            return e->text();
        if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
            return s->text();
        if (auto *c = qobject_cast<QComboBox *>(w))
            return c->currentText() + QLatin1Char('#') + QString::number(c->currentIndex());
        return {};
    };
    QStringList typed;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const bool takesText = (qobject_cast<QLineEdit *>(w) && !static_cast<QLineEdit *>(w)->isReadOnly()
                                && !qobject_cast<QAbstractSpinBox *>(w->parentWidget())
                                && !qobject_cast<QComboBox *>(w->parentWidget()))
            || (qobject_cast<QAbstractSpinBox *>(w) && !static_cast<QAbstractSpinBox *>(w)->isReadOnly())
            || qobject_cast<QComboBox *>(w);
        if (!takesText || !w->isVisibleTo(window) || !w->isEnabled())
            continue;
        w->setFocus();
        for (char c = 'a'; c <= 'z'; ++c) {
            if (active.contains(QLatin1Char(c)))
                continue;
            for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::AltModifier | Qt::ShiftModifier}) {
                const QString before = shown(w);
                const char letter = mods & Qt::ShiftModifier ? char(c - 'a' + 'A') : c;
                QTest::keyClick(w, letter, mods);
                if (shown(w) != before)
                    typed << w->objectName() + QStringLiteral(":Alt+") + QLatin1Char(letter);
            }
        }
    }
    return typed;
}

} // namespace Drive
