#include "waveplayer.h"
#include "apperror.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

QString quotedFullPath(const QString &path)
{
    return QLatin1Char('"') + QFileInfo(path).absoluteFilePath() + QLatin1Char('"');
}

[[noreturn]] void cannotOpen(const QString &path, const QString &reason)
{
    throw AppError(QStringLiteral("Cannot open file ") + quotedFullPath(path) + QStringLiteral(". ") + reason);
}

} // namespace

void WavePlayer::LoadFromFile(const QString &path)
{
    using Clock = FileSource::Clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kReadTimeLimitMs);
    if (FileSource::hangingReads(path) >= kMaxHangingReadsPerFile)
        cannotOpen(path, QStringLiteral("Earlier reads of this file still hang"));
    const std::shared_ptr<FileSource> file = FileSource::start(path, m_readHook);
    auto tooSlow = [&] {
        file->abandon();
        cannotOpen(path, QStringLiteral("It could not be read within %1 s").arg(kReadTimeLimitMs / 1000.0));
    };
    if (!file->waitOpen(until))
        tooSlow();
    if (file->error() != 0)
        cannotOpen(path, QString::fromLocal8Bit(std::strerror(file->error())));
    if (!file->reason().isEmpty())
        cannotOpen(path, file->reason());

    // The header waits for the disk within the time limit; its blocks are
    // kept, since the decoder that plays the sound reads them again.
    file->waitUntil(until);
    file->keepBlocksRead(true);
    Sound sound;
    QString why;
    const WaveRead read = ReadWave(file, sound, &why);
    file->keepBlocksRead(false);
    if (file->timedOut())
        tooSlow();
    switch (read) {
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
        m_output->stop();
        m_sound = std::move(sound);
        return;
    }
    case WaveRead::TooShort:
        throw AppError(QStringLiteral("Cannot read file ") + quotedFullPath(path)
                       + QStringLiteral(". The file is too short for a WAV header"));
    case WaveRead::Unplayable:
        // A WAVE that would ring silently is said, not passed over: the bell
        // would otherwise be missed without a trace.
        m_output->stop();
        m_sound.reset();
        throw AppError(QStringLiteral("Cannot play file ") + quotedFullPath(path) + QStringLiteral(". ") + why);
    case WaveRead::Empty:
    case WaveRead::NotWave:
        m_sound.reset();
        return;
    }
}

void WavePlayer::Play()
{
    if (m_sound && m_output->hasDevice())
        m_output->play(*m_sound);
}
