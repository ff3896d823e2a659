#pragma once
// The desktop's own message boxes, for tests that must go through the real
// QMessageBox rather than the scripted answers.
#include "messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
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

// Runs act on the next message box as soon as it is up (its own loop is
// running then). The text of the box is handed back through seen.
inline void OnNextBox(std::function<void(QMessageBox *)> act, QString *seen = nullptr, int triesLeft = 500)
{
    QTimer::singleShot(10, qApp, [act, seen, triesLeft] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            if (triesLeft > 0)
                OnNextBox(act, seen, triesLeft - 1);
            return;
        }
        if (seen)
            *seen = box->text();
        act(box);
    });
}
