#pragma once
// What a recording of a sink's monitor heard of a timetable's bells, each
// held against the wall-clock moment it was due: heard once, whole, at its
// pitch and within a given time of its moment; or, for a bell that must not
// sound, not heard at all.
#include "monitortimeline.h"
#include "runnertest.h"

#include <QStringList>
#include <QVector>
#include <algorithm>
#include <cmath>

struct DueBell
{
    double frequency;
    qint64 dueWallUs;          // the moment it is due, on the wall clock
    bool mustSound = true;     // false: it must not be heard near its moment
    bool checked = true;       // false: whatever is heard of it is let be
};

// How a recorded bell stands against its moment.
struct HeardBell
{
    int sounds = 0;            // sounds at its pitch near its moment
    double lateMs = 0;         // its onset after its moment (negative: before)
    double seconds = 0;        // how long it lasted
    double at = 0;             // where it begins in the recording (seconds)
};

// The first sample of a sound, finer than the windows FindSegments looks
// at: the first above its threshold.
inline double RefinedOnset(const QVector<float> &x, int rate, const Segment &s, float threshold = 0.05f)
{
    const qsizetype from = qsizetype(s.start * rate);
    const qsizetype to = std::min<qsizetype>(x.size(), from + rate / 100);
    for (qsizetype i = from; i < to; ++i)
        if (std::fabs(x[i]) >= threshold)
            return double(i) / rate;
    return s.start;
}

// Each due bell against what was heard within half a second of its moment.
inline QVector<HeardBell> HearBells(const QVector<float> &x, const SampleTimeline &timeline,
                                    const QVector<DueBell> &due)
{
    const QVector<Segment> sounds = FindSegments(x, timeline.rate());
    QVector<HeardBell> heard(due.size());
    for (qsizetype i = 0; i < due.size(); ++i) {
        for (const Segment &s : AtPitch(sounds, due[i].frequency)) {
            const double at = RefinedOnset(x, timeline.rate(), s);
            const double late = double(timeline.wallUsAt(at) - due[i].dueWallUs) / 1000.0;
            if (std::fabs(late) > 500)
                continue;
            if (heard[i].sounds++ == 0) {
                heard[i].lateMs = late;
                heard[i].seconds = s.length;
                heard[i].at = at;
            }
        }
    }
    return heard;
}

// Empty when every checked bell was heard once, whole (`bellSeconds` long),
// within [-earlyMs, lateMs] of its moment, and no bell that must not sound
// was heard; else what went wrong, with every bell's figures. Up to
// `brokenAllowed` checked bells may be missing or not whole, none twice or
// off its moment.
inline QString CompareDue(const QVector<DueBell> &due, const QVector<HeardBell> &heard, double bellSeconds,
                          double lateMs, double earlyMs = 3.0, int brokenAllowed = 0)
{
    QStringList wrong, all, broken;
    for (qsizetype i = 0; i < due.size(); ++i) {
        const HeardBell &h = heard[i];
        all << (h.sounds ? QStringLiteral("%1: %2 ms").arg(i + 1).arg(h.lateMs, 0, 'f', 1)
                         : QStringLiteral("%1: -").arg(i + 1));
        if (!due[i].checked)
            continue;
        if (!due[i].mustSound) {
            if (h.sounds)
                wrong << QStringLiteral("bell %1 sounded, %2 ms after its moment, but must not").arg(i + 1).arg(h.lateMs, 0, 'f', 1);
            continue;
        }
        if (h.sounds > 1)
            wrong << QStringLiteral("bell %1 (%2 Hz) heard %3 times").arg(i + 1).arg(due[i].frequency, 0, 'f', 0).arg(h.sounds);
        else if (h.sounds == 0)
            broken << QStringLiteral("bell %1 (%2 Hz) not heard").arg(i + 1).arg(due[i].frequency, 0, 'f', 0);
        else if (h.lateMs > lateMs || h.lateMs < -earlyMs)
            wrong << QStringLiteral("bell %1 began %2 ms after its moment").arg(i + 1).arg(h.lateMs, 0, 'f', 1);
        else if (std::fabs(h.seconds - bellSeconds) > 0.01)
            broken << QStringLiteral("bell %1 lasted %2 s of %3 s").arg(i + 1).arg(h.seconds, 0, 'f', 3).arg(bellSeconds);
    }
    if (broken.size() > brokenAllowed)
        wrong << broken;
    if (wrong.isEmpty())
        return {};
    return wrong.join(QStringLiteral("; ")) + QStringLiteral("\nonsets: ") + all.join(QStringLiteral(", "));
}

// The median onset of the checked bells heard, in ms after their moments.
inline double MedianLate(const QVector<DueBell> &due, const QVector<HeardBell> &heard)
{
    std::vector<double> late;
    for (qsizetype i = 0; i < due.size(); ++i)
        if (due[i].checked && due[i].mustSound && heard[i].sounds == 1)
            late.push_back(heard[i].lateMs);
    if (late.empty())
        return 0;
    std::sort(late.begin(), late.end());
    return late[late.size() / 2];
}
