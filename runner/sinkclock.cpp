#include "sinkclock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

struct Line
{
    double slope = 0;
    double at = 0;       // the line's value at `origin`
    qint64 origin = 0;
    double valueAt(qint64 t) const { return at + slope * double(t - origin); }
};

template <typename Points>
Line fit(const Points &points, qint64 origin)
{
    double mx = 0, my = 0;
    for (const auto &p : points) {
        mx += double(p.at - origin);
        my += double(p.offset);
    }
    mx /= double(points.size());
    my /= double(points.size());
    double sxy = 0, sxx = 0;
    for (const auto &p : points) {
        const double dx = double(p.at - origin) - mx;
        sxy += dx * (double(p.offset) - my);
        sxx += dx * dx;
    }
    Line l;
    l.origin = origin;
    l.slope = sxx > 0 ? sxy / sxx : 0;
    l.at = my - l.slope * mx;
    return l;
}

} // namespace

void SinkClock::add(qint64 atUs, qint64 readUs, qint64 sinkUs, qint64 wallLessSteadyUs)
{
    // The same account, looked at again before a bell is placed, counts once.
    if (!m_points.empty() && m_points.back().at == atUs)
        return;
    if (!m_points.empty() && std::abs(wallLessSteadyUs - m_wallLessSteady) > kClockSetUs)
        m_points.clear();
    m_wallLessSteady = wallLessSteadyUs;
    m_points.push_back({atUs, atUs + sinkUs - readUs});
    while (!m_points.empty() && atUs - m_points.front().at > kWindowUs)
        m_points.pop_front();
}

std::optional<qint64> SinkClock::streamTimeAt(qint64 wallUs) const
{
    if (m_points.empty())
        return std::nullopt;
    // A held-up sink only ever puts an account late: the earliest one is
    // the best there is while too few span too short a time for a line.
    const auto earliest = std::min_element(m_points.begin(), m_points.end(),
                                           [](const Point &a, const Point &b) { return a.offset < b.offset; });
    qint64 offset = earliest->offset;
    const qint64 span = m_points.back().at - m_points.front().at;
    if (m_points.size() >= 4 && span >= kWindowUs / 6) {
        // The account furthest above the line goes, one at a time, until
        // none lies above it by more than a sink's jitter.
        const qint64 origin = m_points.back().at;
        std::vector<Point> kept(m_points.begin(), m_points.end());
        Line line = fit(kept, origin);
        while (kept.size() > 3) {
            const auto worst = std::max_element(kept.begin(), kept.end(), [&](const Point &a, const Point &b) {
                return double(a.offset) - line.valueAt(a.at) < double(b.offset) - line.valueAt(b.at);
            });
            if (double(worst->offset) - line.valueAt(worst->at) <= double(kHeldUpUs))
                break;
            kept.erase(worst);
            line = fit(kept, origin);
        }
        if (std::fabs(line.slope) <= kMaxDrift)
            offset = qint64(std::llround(line.valueAt(wallUs)));
    }
    return wallUs - offset;
}
