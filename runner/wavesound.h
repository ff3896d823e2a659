#pragma once
#include <QAudioFormat>
#include <QByteArray>
#include <QString>
#include <QVector>

// A sound read from a WAV file: interleaved samples scaled to -1..1, whatever
// the file's sample coding was.
struct Sound
{
    QString source;   // the file it was read from
    int sampleRate = 0;
    int channels = 0;
    QVector<float> samples;

    int frames() const { return channels > 0 ? int(samples.size() / channels) : 0; }
    double seconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0.0; }
};

enum class WaveRead {
    Sound,        // a RIFF WAVE with its format chunk first, in a coding we play
    Empty,        // no bytes at all
    TooShort,     // fewer bytes than the RIFF header and the first chunk's header
    NotWave,      // not RIFF, not WAVE, or the format chunk is not first
    Unplayable,   // a WAVE of another coding (compressed) or without sample data
};

// Reads the bytes of a WAV file. PCM of 8 (unsigned), 16, 24 and 32 bits,
// IEEE float of 32 and 64 bits, and WAVE_FORMAT_EXTENSIBLE holding either.
WaveRead ReadWave(const QByteArray &bytes, Sound &out);

// The sound as raw frames in the output's format: channels mapped, sample rate
// converted, samples coded as the output wants them.
QByteArray RenderSound(const Sound &sound, const QAudioFormat &format);
