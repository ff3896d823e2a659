// Any bytes as a sound file: read as the player reads it, then played
// through the stream into two output formats, as far as the sound goes.
// The same bytes are also read as a file, through the reader thread and its
// blocks, and must give the same sound as from memory.
#include "soundfile.h"
#include "wavesound.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

void play(const Sound &sound)
{
    struct Out
    {
        int rate, channels;
        QAudioFormat::SampleFormat format;
    };
    for (const Out &o : {Out{48000, 2, QAudioFormat::Int16}, Out{22050, 1, QAudioFormat::Float}}) {
        QAudioFormat format;
        format.setSampleRate(o.rate);
        format.setChannelCount(o.channels);
        format.setSampleFormat(o.format);
        SoundStream stream(sound, format);
        std::vector<char> piece(size_t(format.bytesForFrames(1024)));
        // Two seconds of output pass through every decoder's states many
        // times over (blocks are a few ms long) and keep each input well
        // inside the one-second limit; the player streams for as long as
        // the sound lasts.
        for (int i = 0; i < o.rate * 2 / 1024 && !stream.atEnd(); ++i)
            stream.read(piece.data(), 1024);
    }
}

QString scratchFile()
{
    const char *dir = std::getenv("TMPDIR");
    return QString::fromLocal8Bit(dir ? dir : "/tmp") + QStringLiteral("/fuzz_wave_%1.wav").arg(::getpid());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Sound sound;
    const WaveRead fromMemory = ReadWave(bytes, sound);

    static const QString path = scratchFile();
    if (FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        auto file = FileSource::start(path);
        const auto until = FileSource::Clock::now() + std::chrono::seconds(5);
        if (!file->waitOpen(until) || file->error() != 0)
            std::abort();
        file->waitUntil(until);
        Sound fromFile;
        if (ReadWave(file, fromFile) != fromMemory || file->timedOut())
            std::abort();
        if (fromMemory == WaveRead::Sound
            && (fromFile.frames != sound.frames || fromFile.sampleRate != sound.sampleRate
                || fromFile.channels != sound.channels))
            std::abort();
    }
    if (fromMemory == WaveRead::Sound)
        play(sound);
    return 0;
}
