#include "sinkstream.h"

namespace {

// When a bell given at `nowUs` begins: the fixed moment after the boundary
// of the clock second it was given in. Zones differ from UTC by whole
// seconds, so the boundary is the same in local time.
qint64 startFor(qint64 nowUs)
{
    return nowUs - nowUs % 1000000 + qint64(SinkOutput::kStartAfterSecondMs) * 1000;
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
    const qint64 at = startFor(WallClockUs());
    // A stream never made is begun now; one being made again after a
    // restart of the server is not waited for: the bell waits in it.
    m_stream->open(0);
    m_stream->place(sound, at);
}

void SinkOutput::playAt(const Sound &sound, qint64 atUs)
{
    m_stream->open(0);
    m_stream->place(sound, atUs);
}

void SinkOutput::withdraw(qint64 atUs)
{
    m_stream->place(std::nullopt, atUs);
}

void SinkOutput::stop()
{
    m_stream->place(std::nullopt, startFor(WallClockUs()));
}
