#pragma once
// Drives a window as a user would: its widgets are found by objectName,
// buttons are pressed only while the user could press them, text is typed key
// by key.
#include <QAbstractButton>
#include <QLineEdit>
#include <QtTest>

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

} // namespace Drive
