#pragma once
#include <QAudioFormat>
#include <QByteArray>
#include <QString>
#include <QVector>
#include <memory>

#include "soundsource.h"

// A sound read from a WAV file: where its bytes come from, and what its
// header says. The samples are decoded only while the sound plays, a little
// at a time, so a long file or an odd sample rate never needs more memory
// than a small part of the file.
struct Sound
{
    QString source;   // the file it was read from
    std::shared_ptr<SoundSource> data;
    int sampleRate = 0;
    int channels = 0;
    qint64 frames = 0;
    qint64 dataOffset = 0;   // where the samples begin in `data`

    double seconds() const { return sampleRate > 0 ? double(frames) / sampleRate : 0.0; }
};

enum class WaveRead {
    Sound,        // a RIFF WAVE with its format chunk first, in a coding we play
    Empty,        // no bytes at all
    TooShort,     // fewer bytes than the RIFF header and the first chunk's header
    NotWave,      // not RIFF, not WAVE, or the format chunk is not first
    Unplayable,   // a WAVE that cannot be decoded, holds no sound or has a rate no output plays
};

// The sample rates an output can be asked to play from.
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 384000;

// Reads the bytes of a WAV file: PCM of 8, 16, 24 and 32 bits, IEEE float,
// u-law, A-law, IMA and MS ADPCM, each also inside WAVE_FORMAT_EXTENSIBLE.
// For Unplayable, `why` (when given) receives the reason as a sentence.
WaveRead ReadWave(const QByteArray &bytes, Sound &out, QString *why = nullptr);
// The same from any source; the header is read as the source delivers it.
WaveRead ReadWave(const std::shared_ptr<SoundSource> &source, Sound &out, QString *why = nullptr);

// The samples of a sound as floats in -1..1, frame by frame, in its own rate
// and channels.
class SoundDecoder
{
public:
    explicit SoundDecoder(std::shared_ptr<SoundSource> source);
    ~SoundDecoder();
    SoundDecoder(const SoundDecoder &) = delete;
    SoundDecoder &operator=(const SoundDecoder &) = delete;

    bool isOpen() const { return m_file != nullptr; }
    int channels() const { return m_channels; }
    int sampleRate() const { return m_rate; }
    qint64 frames() const { return m_frames; }
    // Fills up to `frames` interleaved frames; returns how many, 0 at the end.
    qint64 read(float *out, qint64 frames);
    // Whether the next few thousand frames can be decoded without waiting
    // for the file.
    bool ready() const;
    // Where the sound's samples begin in the file, once it is open.
    qint64 dataOffset() const { return m_dataOffset; }

    struct Reader
    {
        std::shared_ptr<SoundSource> source;
        qint64 size = 0;
        qint64 pos = 0;
    };

private:
    Reader m_reader;
    qint64 m_dataOffset = 0;
    void *m_file = nullptr;   // SNDFILE
    int m_channels = 0;
    int m_rate = 0;
    qint64 m_frames = 0;
};

// A sound in the output's format, produced as the output asks for it:
// decoded, its channels mapped, its rate converted and coded as the output
// wants, one small piece at a time.
class SoundStream
{
public:
    SoundStream(const Sound &sound, const QAudioFormat &format);
    ~SoundStream();
    SoundStream(const SoundStream &) = delete;
    SoundStream &operator=(const SoundStream &) = delete;

    // Writes up to `frames` output frames; fewer when the sound ends, or
    // when the file has not yet delivered what comes next (then starved()).
    qint64 read(char *out, qint64 frames);
    bool atEnd() const { return m_ended; }
    bool starved() const { return m_starved; }

private:
    bool fillInput();
    void code(const float *in, qint64 frames, char *out) const;

    SoundDecoder m_decoder;
    QAudioFormat m_format;
    int m_outCh;
    void *m_resampler = nullptr;   // soxr_t; none when the rates agree
    QVector<float> m_raw;          // decoded frames, the file's channels
    QVector<float> m_in;           // the same frames in the output's channels
    qint64 m_inFrames = 0, m_inPos = 0;
    QVector<float> m_out;
    bool m_inputDone = false;
    bool m_ended = false;
    bool m_starved = false;
};

// The whole sound rendered at once. The player streams instead; this is for
// checking a sound's rendering against what it should be.
QByteArray RenderSound(const Sound &sound, const QAudioFormat &format);
