#pragma once
// The desktop's own message boxes, for tests that must go through the real
// QMessageBox rather than the scripted answers.
#include "messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <functional>

// While it lives, message boxes are real QMessageBoxes.
class RealBoxes
{
public:
    RealBoxes() : m_previous(SetUi(nullptr)) {}
    ~RealBoxes() { SetUi(m_previous); }
    RealBoxes(const RealBoxes &) = delete;
    RealBoxes &operator=(const RealBoxes &) = delete;

private:
    UiSeam *m_previous;
};

// A box that an answer did not end would hang the test: a test ends it after
// this long with an answer no case expects. Long enough that a slow machine
// never reaches it while the answer is on its way.
constexpr int kBoxHangGuardMs = 10000;

// Runs act on the next message box as soon as it is up: its own loop is
// running and it is the active window, so keys reach its shortcuts as a
// user's would. The text of the box is handed back through seen.
inline void OnNextBox(std::function<void(QMessageBox *)> act, QString *seen = nullptr, int triesLeft = 2000)
{
    QTimer::singleShot(10, qApp, [act, seen, triesLeft] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || QApplication::activeWindow() != box) {
            if (triesLeft > 0)
                OnNextBox(act, seen, triesLeft - 1);
            return;
        }
        if (seen)
            *seen = box->text();
        act(box);
    });
}

// Answers a box as a user does: "close" (its own close button or Alt+F4),
// "escape", a click on "yes" or "no", or the Alt chord "alty" or "altn".
inline void AnswerBox(QMessageBox *box, const QString &how)
{
    if (how == QLatin1String("close")) {
        QCloseEvent e;
        QApplication::sendEvent(box, &e);
    } else if (how == QLatin1String("escape")) {
        QTest::keyClick(box, Qt::Key_Escape);
    } else if (how == QLatin1String("alty") || how == QLatin1String("altn")) {
        QTest::keyClick(box, how == QLatin1String("alty") ? Qt::Key_Y : Qt::Key_N, Qt::AltModifier);
    } else {
        QTest::mouseClick(box->button(how == QLatin1String("yes") ? QMessageBox::Yes : QMessageBox::No),
                          Qt::LeftButton);
    }
}
