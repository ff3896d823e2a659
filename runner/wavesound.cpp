/*
 * Reads WAV headers and decodes their samples through libsndfile's virtual I/O over a SoundSource,
 * then maps channels, converts the rate with soxr and codes samples into the output's format.
 * ReadWave checks the RIFF, WAVE and fmt tags itself before opening a SoundDecoder, which supplies
 * the rate, channels, frame count and data offset; the Sound keeps only the shared source. A
 * SoundStream opens a decoder of its own and, on each read, decodes a chunk into m_raw, maps it
 * into m_in, passes it through soxr when the rates differ, and codes the result into the caller's
 * buffer. When the source has not yet delivered the next bytes, read stops early and marks itself
 * starved instead of ending. RenderSound drives one stream to its end in pieces.
 */
#include "wavesound.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// RIFF, its size, WAVE, then the first chunk's id and size.
constexpr int kHeaderBytes = 20;
// Decoded at a time: small enough to keep the sound thread's work per
// request short, whatever the file's channels.
constexpr qint64 kChunkSamples = 4096;

// Enough of the file ahead of the decoder for one chunk of any coding (at
// most 8 bytes a sample) and libsndfile's own buffering, with room to spare.
constexpr qint64 kReadyBytes = 256 * 1024;

using Reader = SoundDecoder::Reader;

// The length libsndfile sees is the size taken once when the decoder was built; the source is not
// asked again.
sf_count_t srcLength(void *user)
{
    return static_cast<Reader *>(user)->size;
}

sf_count_t srcSeek(sf_count_t offset, int whence, void *user)
{
    auto *r = static_cast<Reader *>(user);
    sf_count_t base = 0;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = r->pos; break;
    case SEEK_END: base = r->size; break;
    default: return -1;
    }
    // A target below zero, or one that would pass INT64_MAX, is refused with -1 and leaves pos
    // where it was.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return -1;
    // A target past the end stops at the end: with size 1000 and pos 900, SEEK_CUR by 200 leaves
    // pos at 1000.
    r->pos = std::min<sf_count_t>(base + offset, r->size);
    return r->pos;
}

// Asks for no more than remains before the size, and never for a negative count; pos advances by
// what the source actually returned, which may be less than asked.
sf_count_t srcRead(void *ptr, sf_count_t count, void *user)
{
    auto *r = static_cast<Reader *>(user);
    const sf_count_t want = std::clamp<sf_count_t>(r->size - r->pos, 0, std::max<sf_count_t>(count, 0));
    if (want <= 0)
        return 0;
    const qint64 n = r->source->readAt(r->pos, static_cast<char *>(ptr), want);
    r->pos += n;
    return n;
}

// The source is only read; every write reports nothing written.
sf_count_t srcWrite(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t srcTell(void *user)
{
    return static_cast<Reader *>(user)->pos;
}

// The callbacks are listed in the order of SF_VIRTUAL_IO's fields: length, seek, read, write,
// tell.
SF_VIRTUAL_IO kSourceIo = {srcLength, srcSeek, srcRead, srcWrite, srcTell};

} // namespace

SoundDecoder::SoundDecoder(std::shared_ptr<SoundSource> source)
{
    // Without a source the decoder stays closed, and its channels, rate and frames stay zero.
    if (!source)
        return;
    m_reader.size = source->size();
    m_reader.source = std::move(source);
    SF_INFO info{};
    SNDFILE *f = sf_open_virtual(&kSourceIo, SFM_READ, &info, &m_reader);
    if (!f)
        return;
    // libsndfile leaves the file at the first sample once the header is read.
    m_dataOffset = m_reader.pos;
    // Anything libsndfile opens that is not WAV or WAVEX, or reports no channels or no rate, is
    // closed again, so isOpen stays false.
    const int container = info.format & SF_FORMAT_TYPEMASK;
    if ((container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX) || info.channels <= 0 || info.samplerate <= 0) {
        sf_close(f);
        return;
    }
    // Integer codings come as -1..1; float files are taken as they are and
    // clipped where they are played.
    sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    m_file = f;
    m_channels = info.channels;
    m_rate = info.samplerate;
    // A negative frame count is taken as zero, which ReadWave then reports as holding no sound.
    m_frames = std::max<sf_count_t>(info.frames, 0);
}

SoundDecoder::~SoundDecoder()
{
    if (m_file)
        sf_close(static_cast<SNDFILE *>(m_file));
}

bool SoundDecoder::ready() const
{
    // Without a source there is nothing to wait for; otherwise it asks whether kReadyBytes from
    // the decoder's current position have arrived.
    return !m_reader.source || m_reader.source->ready(m_reader.pos, kReadyBytes);
}

qint64 SoundDecoder::read(float *out, qint64 frames)
{
    if (!m_file || frames <= 0)
        return 0;
    const sf_count_t n = sf_readf_float(static_cast<SNDFILE *>(m_file), out, frames);
    if (n <= 0)
        return 0;
    // NaN and infinite samples become silence and all others are clipped to -1..1, so later stages
    // only see values in range.
    for (qint64 i = 0; i < n * m_channels; ++i)
        out[i] = std::isfinite(out[i]) ? std::clamp(out[i], -1.0f, 1.0f) : 0.0f;
    return n;
}

WaveRead ReadWave(const QByteArray &bytes, Sound &out, QString *why)
{
    return ReadWave(std::make_shared<MemorySource>(bytes), out, why);
}

WaveRead ReadWave(const std::shared_ptr<SoundSource> &source, Sound &out, QString *why)
{
    // Zero bytes is Empty; 1 to 19 bytes, or a header read that delivers fewer than 20, is
    // TooShort.
    if (source->size() == 0)
        return WaveRead::Empty;
    char b[kHeaderBytes];
    if (source->size() < kHeaderBytes || source->readAt(0, b, kHeaderBytes) < kHeaderBytes)
        return WaveRead::TooShort;
    // Bytes 0–3 must be RIFF, 8–11 WAVE and 12–15 the fmt tag; checking them here makes other
    // files NotWave rather than Unplayable.
    if (std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0 || std::memcmp(b + 12, "fmt ", 4) != 0)
        return WaveRead::NotWave;

    auto unplayable = [why](const QString &reason) {
        if (why)
            *why = reason;
        return WaveRead::Unplayable;
    };
    // This decoder only reads the header values and is closed on return; playing opens a fresh
    // decoder over the same shared source.
    SoundDecoder decoder(source);
    if (!decoder.isOpen())
        return unplayable(QStringLiteral("Its sound coding cannot be decoded"));
    if (decoder.sampleRate() < kMinSampleRate || decoder.sampleRate() > kMaxSampleRate)
        return unplayable(QStringLiteral("Its sample rate of %1 Hz lies outside the %2 to %3 Hz an output can play")
                              .arg(decoder.sampleRate())
                              .arg(kMinSampleRate)
                              .arg(kMaxSampleRate));
    if (decoder.frames() == 0)
        return unplayable(QStringLiteral("It holds no sound"));
    Sound s;
    s.data = source;
    s.sampleRate = decoder.sampleRate();
    s.channels = decoder.channels();
    s.frames = decoder.frames();
    s.dataOffset = decoder.dataOffset();
    out = std::move(s);
    return WaveRead::Sound;
}

SoundStream::SoundStream(const Sound &sound, const QAudioFormat &format)
    : m_decoder(sound.data), m_format(format), m_outCh(std::max(format.channelCount(), 0))
{
    const int inRate = m_decoder.sampleRate();
    const int outRate = format.sampleRate();
    // A negative channel count was made 0 above, so it lands here too; the stream then ends at
    // once and read writes nothing.
    if (!m_decoder.isOpen() || m_outCh <= 0 || outRate <= 0 || format.bytesPerSample() <= 0) {
        m_ended = true;
        return;
    }
    // With 4096 samples per chunk, stereo gives 2048 frames and six channels 682, so m_raw holds
    // at most 4096 floats.
    const qint64 chunkFrames = std::max<qint64>(1, kChunkSamples / m_decoder.channels());
    m_raw.resize(chunkFrames * m_decoder.channels());
    m_in.resize(chunkFrames * m_outCh);
    // soxr is built for the output's channel count, since channels are mapped before the rate is
    // converted; if creation fails the stream ends.
    if (inRate != outRate) {
        soxr_error_t err = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        m_resampler = soxr_create(inRate, outRate, unsigned(m_outCh), &err, &io, &quality, nullptr);
        if (err || !m_resampler) {
            m_resampler = nullptr;
            m_ended = true;
        }
    }
}

SoundStream::~SoundStream()
{
    if (m_resampler)
        soxr_delete(static_cast<soxr_t>(m_resampler));
}

// The next decoded frames, mapped to the output's channels: a mono sound on
// every channel, several channels mixed down to one, otherwise channel by
// channel, repeating the file's channels over more outputs.
bool SoundStream::fillInput()
{
    const int inCh = m_decoder.channels();
    const qint64 want = m_raw.size() / inCh;
    const qint64 n = m_decoder.read(m_raw.data(), want);
    m_inFrames = n;
    m_inPos = 0;
    const float *src = m_raw.constData();
    float *dst = m_in.data();
    for (qint64 i = 0; i < n; ++i) {
        const float *frame = src + i * inCh;
        for (int c = 0; c < m_outCh; ++c) {
            float v;
            if (inCh == 1) {
                v = frame[0];
            } else if (m_outCh == 1) {
                float sum = 0;
                for (int k = 0; k < inCh; ++k)
                    sum += frame[k];
                v = sum / float(inCh);
            } else {
                // Stereo into six outputs repeats as left, right, left, right, left, right.
                v = frame[c % inCh];
            }
            dst[i * m_outCh + c] = v;
        }
    }
    return n > 0;
}

qint64 SoundStream::read(char *out, qint64 frames)
{
    const int frameBytes = m_outCh * m_format.bytesPerSample();
    qint64 done = 0;
    m_starved = false;
    while (done < frames && !m_ended) {
        if (m_inPos >= m_inFrames && !m_inputDone) {
            // The file has not delivered the next part yet: the sound goes
            // on from here when it has, instead of ending.
            if (!m_decoder.ready()) {
                m_starved = true;
                break;
            }
            // Once the decoder gives no frames, input is done and the decoder is not read again.
            if (!fillInput())
                m_inputDone = true;
        }
        const qint64 room = frames - done;
        if (!m_resampler) {
            const qint64 n = std::min(room, m_inFrames - m_inPos);
            if (n <= 0) {
                // With input left to come, continue goes back to the refill above; only when input
                // is done does an empty buffer end the stream.
                m_ended = m_inputDone;
                continue;
            }
            code(m_in.constData() + m_inPos * m_outCh, n, out + done * frameBytes);
            m_inPos += n;
            done += n;
            continue;
        }
        // Each soxr call is given room for at most 4096 samples: 2048 frames for stereo, fewer
        // when the caller wants fewer.
        const qint64 outFrames = std::min<qint64>(room, std::max<qint64>(1, kChunkSamples / m_outCh));
        if (m_out.size() < outFrames * m_outCh)
            m_out.resize(outFrames * m_outCh);
        size_t used = 0, made = 0;
        // Flushing starts only after every decoded frame has been handed to soxr and the decoder
        // is done.
        const bool flushing = m_inPos >= m_inFrames && m_inputDone;
        // No input at all tells the resampler the sound has ended: it gives
        // out what it still holds.
        const soxr_error_t err = soxr_process(static_cast<soxr_t>(m_resampler),
                                              flushing ? nullptr : m_in.constData() + m_inPos * m_outCh,
                                              flushing ? 0 : size_t(m_inFrames - m_inPos), &used,
                                              m_out.data(), size_t(outFrames), &made);
        if (err) {
            m_ended = true;
            break;
        }
        m_inPos += qint64(used);
        if (made > 0) {
            code(m_out.constData(), qint64(made), out + done * frameBytes);
            done += qint64(made);
        } else if (flushing) {
            m_ended = true;
        }
    }
    return done;
}

// UInt8 maps -1, 0 and 1 to 1, 128 and 255; Int16 spans ±32767. Samples are copied in host byte
// order, and an unknown sample format writes silence of its sample size.
void SoundStream::code(const float *in, qint64 frames, char *dst) const
{
    const int bytes = m_format.bytesPerSample();
    for (qint64 i = 0; i < frames * m_outCh; ++i) {
        const float v = std::clamp(in[i], -1.0f, 1.0f);
        switch (m_format.sampleFormat()) {
        case QAudioFormat::UInt8:
            *reinterpret_cast<quint8 *>(dst) = quint8(std::lround(v * 127.0f) + 128);
            break;
        case QAudioFormat::Int16: {
            const qint16 s = qint16(std::lround(v * 32767.0f));
            std::memcpy(dst, &s, 2);
            break;
        }
        case QAudioFormat::Int32: {
            const qint32 s = qint32(std::llround(double(v) * 2147483647.0));
            std::memcpy(dst, &s, 4);
            break;
        }
        case QAudioFormat::Float:
            std::memcpy(dst, &v, 4);
            break;
        default:
            std::memset(dst, 0, size_t(bytes));
        }
        dst += bytes;
    }
}

QByteArray RenderSound(const Sound &sound, const QAudioFormat &format)
{
    SoundStream stream(sound, format);
    const int frameBytes = format.bytesPerFrame();
    QByteArray out;
    // A format with no bytes per frame renders nothing.
    if (frameBytes <= 0)
        return out;
    constexpr qint64 kPiece = 4096;
    // Each pass grows the array by room for 4096 frames and trims it back to what was written; a
    // read of zero, starved or ended, stops the loop, so only what the source had delivered is
    // rendered.
    while (!stream.atEnd()) {
        const qsizetype at = out.size();
        out.resize(at + kPiece * frameBytes);
        const qint64 n = stream.read(out.data() + at, kPiece);
        out.resize(at + n * frameBytes);
        if (n == 0)
            break;
    }
    return out;
}
