#pragma once
#include <QObject>
#include <QTimer>

// A one-second timer whose ticks land just after each second boundary of the
// clock. A plain 1000 ms timer drifts against the clock and now and then lets a
// whole clock second pass without a tick, and a ring's second without a tick is
// a missed bell. The wait runs on the steady clock: a clock set forward or
// back while it waits gets its tick when the wait ends, and the next one on
// a boundary of the clock as it stands.
//
// Enabled/disabled is the timer's on/off switch, kept apart from firing. A timer made
// without `live` keeps that state but never fires by itself: tests drive the
// handlers with their own clock.
class SecondTimer : public QObject
{
    Q_OBJECT
public:
    explicit SecondTimer(bool live, QObject *parent = nullptr);

    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    bool isLive() const { return m_live; }

    // How far past the boundary a tick is aimed; the timer's own jitter stays
    // well inside it.
    static constexpr int kMarginMs = 5;

signals:
    void timeout();

private:
    void arm();
    void fire();

    QTimer m_timer;
    bool m_live;
    bool m_enabled = true;
    qint64 m_target = 0;   // the clock second the armed tick is for
};
