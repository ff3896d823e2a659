#include "waveplayer.h"
#include "apperror.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

QString quotedFullPath(const QString &path)
{
    return QLatin1Char('"') + QFileInfo(path).absoluteFilePath() + QLatin1Char('"');
}

QString cannotOpen(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot open file ") + quotedFullPath(path) + QStringLiteral(". ") + reason;
}

} // namespace

WavePlayer::Read WavePlayer::read(const QString &path)
{
    using Clock = FileSource::Clock;
    Read found;
    auto fail = [&](const QString &text) {
        found.kind = Read::Failed;
        found.failure = text;
        return found;
    };
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kReadTimeLimitMs);
    if (FileSource::hangingReads(path) >= kMaxHangingReadsPerFile)
        return fail(cannotOpen(path, QStringLiteral("Earlier reads of this file still hang")));
    const std::shared_ptr<FileSource> file = FileSource::start(path, m_readHook);
    auto tooSlow = [&] {
        file->abandon();
        return fail(cannotOpen(path, QStringLiteral("It could not be read within %1 s").arg(kReadTimeLimitMs / 1000.0)));
    };
    if (!file->waitOpen(until))
        return tooSlow();
    if (file->error() != 0)
        return fail(cannotOpen(path, QString::fromLocal8Bit(std::strerror(file->error()))));
    if (!file->reason().isEmpty())
        return fail(cannotOpen(path, file->reason()));

    // The header waits for the disk within the time limit; its blocks are
    // kept, since the decoder that plays the sound reads them again.
    file->waitUntil(until);
    file->keepBlocksRead(true);
    Sound sound;
    QString why;
    const WaveRead wave = ReadWave(file, sound, &why);
    file->keepBlocksRead(false);
    if (file->timedOut())
        return tooSlow();
    switch (wave) {
    case WaveRead::Sound: {
        // The sound starts once its first part is here, so it plays on while
        // the rest arrives. A disk slower than that costs the time limit, not
        // the bell.
        const qint64 dataBytes = file->size() - sound.dataOffset;
        const qint64 perSecond = sound.seconds() > 0 ? qint64(double(dataBytes) / sound.seconds()) : dataBytes;
        const qint64 firstPart = std::min(perSecond * kFirstPartSeconds, FileSource::kReadAheadBytes / 2);
        file->waitReady(sound.dataOffset, firstPart, until);
        // From here on the file is read ahead and never waited for.
        file->waitUntil(Clock::time_point::min());
        sound.source = path;
        found.kind = Read::Playable;
        found.sound = std::move(sound);
        return found;
    }
    case WaveRead::TooShort:
        return fail(QStringLiteral("Cannot read file ") + quotedFullPath(path)
                    + QStringLiteral(". The file is too short for a WAV header"));
    case WaveRead::Unplayable:
        // A WAVE that would ring silently is said, not passed over: the bell
        // would otherwise be missed without a trace.
        found.stopsSound = true;
        return fail(QStringLiteral("Cannot play file ") + quotedFullPath(path) + QStringLiteral(". ") + why);
    case WaveRead::Empty:
    case WaveRead::NotWave:
        return found;
    }
    return found;
}

void WavePlayer::LoadFromFile(const QString &path)
{
    Read found;
    bool placed = false;
    if (m_prepared && m_prepared->path == path) {
        found = std::move(m_prepared->found);
        placed = m_prepared->placed;
        m_prepared.reset();
    } else {
        m_prepared.reset();
        found = read(path);
    }
    m_placed = false;
    switch (found.kind) {
    case Read::Playable:
        // A sound handed over ahead replaces the one playing at its moment.
        if (!placed)
            m_output->stop();
        m_sound = std::move(found.sound);
        m_placed = placed;
        return;
    case Read::Nothing:
        m_sound.reset();
        return;
    case Read::Failed:
        if (found.stopsSound) {
            m_output->stop();
            m_sound.reset();
        }
        throw AppError(found.failure);
    }
}

void WavePlayer::Play()
{
    if (!m_sound || std::exchange(m_placed, false))
        return;
    if (checkOutput())
        m_output->play(*m_sound);
}

void WavePlayer::Prepare(const QString &path, qint64 atUs)
{
    Prepared p{path, atUs, read(path), false};
    if (p.found.kind == Read::Playable && checkOutput()) {
        m_output->playAt(p.found.sound, atUs);
        p.placed = true;
    }
    m_prepared = std::move(p);
}

void WavePlayer::Withdraw()
{
    if (m_prepared && m_prepared->placed)
        m_output->withdraw(m_prepared->atUs);
    m_prepared.reset();
}

bool WavePlayer::TakenBack() const
{
    return m_prepared && m_prepared->placed && m_output->takenBack(m_prepared->atUs);
}

bool WavePlayer::checkOutput()
{
    if (m_output->hasDevice()) {
        m_saidNoOutput = false;
        return true;
    }
    // Nobody may be at the screen to hear that the bells are silent; whoever
    // looks for why finds it here, once for as long as it lasts.
    if (!std::exchange(m_saidNoOutput, true))
        qWarning("Sondrel: no sound output: the bells pass silently until the sound server offers one");
    return false;
}
