#include "sinkstream.h"

#include <algorithm>

namespace {

// When a bell given now begins, on the steady clock: the fixed moment after
// the boundary of the wall clock's second it was given in. Zones differ from
// UTC by whole seconds, so the boundary is the same in local time.
qint64 startForNow(qint64 wallLessSteady)
{
    const qint64 now = SteadyUs() + wallLessSteady;
    return now - now % 1000000 + qint64(SinkOutput::kStartAfterSecondMs) * 1000 - wallLessSteady;
}

} // namespace

SinkOutput::SinkOutput() : m_stream(std::make_unique<Stream>()) {}

SinkOutput::~SinkOutput() = default;

bool SinkOutput::hasDevice() const
{
    return m_stream->hasDevice();
}

bool SinkOutput::open(int waitMs)
{
    return m_stream->open(waitMs);
}

bool SinkOutput::onTime()
{
    return m_stream->onTime();
}

QAudioFormat SinkOutput::format() const
{
    return m_stream->format();
}

void SinkOutput::holdPlacing(bool held)
{
    m_stream->holdPlacing(held);
}

void SinkOutput::play(const Sound &sound)
{
    const qint64 reading = WallLessSteadyUs();
    // A stream never made is begun now; one being made again after a
    // restart of the server is not waited for: the bell waits in it.
    m_stream->open(0);
    m_stream->place(sound, startForNow(reading), reading);
}

void SinkOutput::playAt(const Sound &sound, qint64 atUs)
{
    const qint64 reading = WallLessSteadyUs();
    const qint64 steadyAt = atUs - reading;
    m_given.push_back({atUs, steadyAt});
    if (m_given.size() > kGivenKept)
        m_given.erase(m_given.begin());
    m_stream->open(0);
    m_stream->place(sound, steadyAt, reading);
}

void SinkOutput::withdraw(qint64 atUs)
{
    // The moment the bell was given for, as the steady clock had it then:
    // the wall clock may have been set since, which is why it is taken back.
    const qint64 reading = WallLessSteadyUs();
    const std::optional<qint64> steadyAt = givenAt(atUs);
    m_stream->place(std::nullopt, steadyAt ? *steadyAt : atUs - reading, reading);
}

bool SinkOutput::takenBack(qint64 atUs) const
{
    const std::optional<qint64> steadyAt = givenAt(atUs);
    return steadyAt && m_stream->takenBack(*steadyAt);
}

std::optional<qint64> SinkOutput::givenAt(qint64 atUs) const
{
    const auto given = std::find_if(m_given.rbegin(), m_given.rend(), [&](const Given &g) { return g.wallUs == atUs; });
    if (given == m_given.rend())
        return std::nullopt;
    return given->steadyUs;
}

void SinkOutput::stop()
{
    const qint64 reading = WallLessSteadyUs();
    m_stream->place(std::nullopt, startForNow(reading), reading);
}
