#include "secondtimer.h"

#include <QDateTime>

SecondTimer::SecondTimer(bool live, QObject *parent) : QObject(parent), m_live(live)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SecondTimer::fire);
    if (m_live)
        arm();
}

void SecondTimer::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    if (!m_live)
        return;
    if (on)
        arm();
    else
        m_timer.stop();
}

void SecondTimer::arm()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_target = now / 1000 + 1;
    m_timer.start(int(1000 - now % 1000) + kMarginMs);
}

void SecondTimer::fire()
{
    if (!m_enabled)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Fired a little before the boundary: a tick now would read the second
    // that was already handled, so wait for the boundary. A late tick (the
    // program was busy) still runs at once, and so does one whose clock was
    // set back since it was armed: waiting for the second it was aimed at
    // would leave every second until then without a tick.
    if (now / 1000 == m_target - 1) {
        m_timer.start(int(1000 - now % 1000) + kMarginMs);
        return;
    }
    // The next tick is armed before the handler runs: a handler that opens a
    // message box waits in it for somebody to press OK, and the bells must go
    // on ringing meanwhile, as the box's own event loop delivers the ticks.
    // A handler that outlasts its second is followed at once by the tick of
    // the second it ended in, not one second later.
    arm();
    emit timeout();
}
