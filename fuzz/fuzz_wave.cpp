// Any bytes as a sound file: read as the player reads it, then played
// through the stream into two output formats, as far as the sound goes.
#include "wavesound.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Sound sound;
    if (ReadWave(bytes, sound) != WaveRead::Sound)
        return 0;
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
    return 0;
}
