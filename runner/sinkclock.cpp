#include "sinkclock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

template <typename Points>
SinkClock::Line fit(const Points &points, qint64 origin)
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
    SinkClock::Line l;
    l.origin = origin;
    l.slope = sxx > 0 ? sxy / sxx : 0;
    l.at = my - l.slope * mx;
    return l;
}

} // namespace

bool SinkClock::add(qint64 atUs, qint64 readUs, qint64 sinkUs)
{
    // The same account, looked at again before a bell is placed, counts once.
    if (!m_points.empty() && m_points.back().at == atUs)
        return false;
    m_points.push_back({atUs, atUs + sinkUs - readUs});
    while (!m_points.empty() && atUs - m_points.front().at > kWindowUs)
        m_points.pop_front();
    const auto from = newTimeline();
    if (!from)
        return false;
    m_points.erase(m_points.begin(), *from);
    return true;
}

std::optional<std::deque<SinkClock::Point>::iterator> SinkClock::newTimeline()
{
    const qint64 last = m_points.back().at;
    const auto recent = std::find_if(m_points.begin(), m_points.end(),
                                     [&](const Point &p) { return last - p.at <= kRecentUs; });
    if (recent == m_points.begin() || m_points.end() - recent < kRecentAccounts)
        return std::nullopt;
    const Line before = lineOf(m_points.begin(), recent);
    // How far above the line the server's accounts lie as a rule: a
    // server that reads a block at a time puts them up to a block above.
    std::vector<double> above;
    for (auto p = m_points.begin(); p != recent; ++p)
        above.push_back(std::max(0.0, double(p->offset) - before.valueAt(p->at)));
    const double shift = double(kShiftUs) + usualOf(above);
    int late = 0, early = 0;
    for (auto p = recent; p != m_points.end(); ++p) {
        const double off = double(p->offset) - before.valueAt(p->at);
        late += off > shift;
        early += off < -shift;
    }
    const auto n = m_points.end() - recent;
    if (late == n || early == n)
        return recent;
    return std::nullopt;
}

template <typename It>
SinkClock::Line SinkClock::lineOf(It first, It last)
{
    // A held-up sink only ever puts an account late: the earliest of the
    // last few seconds is the best there is while too few span too short a
    // time for a line. Older ones would hold a sink whose clock drifts (a
    // new PipeWire stream's, while its rate settles) where it was.
    const qint64 newest = std::prev(last)->at;
    const auto recent = std::find_if(first, last, [&](const Point &p) { return newest - p.at <= kFlatUs; });
    const auto earliest = std::min_element(recent, last, [](const Point &a, const Point &b) { return a.offset < b.offset; });
    Line flat;
    flat.origin = earliest->at;
    flat.at = double(earliest->offset);
    const qint64 span = std::prev(last)->at - first->at;
    if (last - first < kLineAccounts || span < kLineSpanUs)
        return flat;
    // The account furthest above the line goes, one at a time, until none
    // lies above it by more than a sink's jitter.
    const qint64 origin = std::prev(last)->at;
    std::vector<Point> kept(first, last);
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
    if (std::fabs(line.slope) > kMaxDrift)
        return flat;
    // Accounts that lie far apart as a rule (a server that reads a block at
    // a time) tilt a line through a short span by their spread alone.
    std::vector<double> above;
    for (auto p = first; p != last; ++p)
        above.push_back(std::max(0.0, double(p->offset) - line.valueAt(p->at)));
    return usualOf(above) <= kSpreadPerSpan * double(span) ? line : flat;
}

double SinkClock::usualOf(std::vector<double> &above)
{
    const auto usual = above.begin() + qsizetype(above.size()) * 8 / 10;
    std::nth_element(above.begin(), usual, above.end());
    return *usual;
}

std::optional<qint64> SinkClock::streamTimeAt(qint64 steadyUs) const
{
    if (m_points.empty())
        return std::nullopt;
    return steadyUs - qint64(std::llround(lineOf(m_points.begin(), m_points.end()).valueAt(steadyUs)));
}
