#include "wavesound.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr quint16 kPcm = 1;
constexpr quint16 kFloat = 3;
constexpr quint16 kExtensible = 0xFFFE;
// RIFF, its size, WAVE, then the first chunk's id and size.
constexpr int kHeaderBytes = 20;

quint16 u16(const char *p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char *p) { return qFromLittleEndian<quint32>(p); }

bool decodeSamples(quint16 coding, int bytesPerSample, const char *data, qsizetype count, QVector<float> &out)
{
    out.resize(count);
    float *dst = out.data();
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    if (coding == kPcm) {
        switch (bytesPerSample) {
        case 1:
            for (qsizetype i = 0; i < count; ++i)
                dst[i] = (int(p[i]) - 128) / 128.0f;
            return true;
        case 2:
            for (qsizetype i = 0; i < count; ++i)
                dst[i] = qint16(u16(data + 2 * i)) / 32768.0f;
            return true;
        case 3:
            for (qsizetype i = 0; i < count; ++i) {
                const unsigned char *s = p + 3 * i;
                const qint32 v = qint32((quint32(s[0]) << 8) | (quint32(s[1]) << 16) | (quint32(s[2]) << 24));
                dst[i] = float(v / 2147483648.0);
            }
            return true;
        case 4:
            for (qsizetype i = 0; i < count; ++i)
                dst[i] = float(qint32(u32(data + 4 * i)) / 2147483648.0);
            return true;
        }
        return false;
    }
    if (coding == kFloat) {
        if (bytesPerSample == 4) {
            for (qsizetype i = 0; i < count; ++i) {
                const quint32 bits = u32(data + 4 * i);
                float f;
                std::memcpy(&f, &bits, 4);
                dst[i] = std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
            }
            return true;
        }
        if (bytesPerSample == 8) {
            for (qsizetype i = 0; i < count; ++i) {
                const quint64 bits = qFromLittleEndian<quint64>(data + 8 * i);
                double d;
                std::memcpy(&d, &bits, 8);
                dst[i] = std::isfinite(d) ? float(std::clamp(d, -1.0, 1.0)) : 0.0f;
            }
            return true;
        }
    }
    return false;
}

} // namespace

WaveRead ReadWave(const QByteArray &bytes, Sound &out)
{
    if (bytes.isEmpty())
        return WaveRead::Empty;
    if (bytes.size() < kHeaderBytes)
        return WaveRead::TooShort;
    const char *b = bytes.constData();
    if (std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0 || std::memcmp(b + 12, "fmt ", 4) != 0)
        return WaveRead::NotWave;

    const qsizetype fmtSize = u32(b + 16);
    const qsizetype fmtAt = kHeaderBytes;
    if (fmtSize < 16 || fmtAt + fmtSize > bytes.size())
        return WaveRead::Unplayable;
    quint16 coding = u16(b + fmtAt);
    const int channels = u16(b + fmtAt + 2);
    const int rate = int(u32(b + fmtAt + 4));
    const int blockAlign = u16(b + fmtAt + 12);
    if (coding == kExtensible) {
        if (fmtSize < 40)
            return WaveRead::Unplayable;
        coding = u16(b + fmtAt + 24);   // the first two bytes of the sub-format GUID
    }
    if (channels <= 0 || rate <= 0 || blockAlign <= 0 || blockAlign % channels != 0)
        return WaveRead::Unplayable;
    const int bytesPerSample = blockAlign / channels;

    // The sample data may follow other chunks (fact, LIST, ...).
    qsizetype at = fmtAt + fmtSize + (fmtSize & 1);
    while (at + 8 <= bytes.size()) {
        const qsizetype size = u32(b + at + 4);
        if (std::memcmp(b + at, "data", 4) == 0) {
            // Files written by a recorder that was stopped may state a wrong
            // size: take what is there.
            const qsizetype avail = std::min<qsizetype>(size, bytes.size() - at - 8);
            const qsizetype frames = avail / blockAlign;
            Sound s;
            s.sampleRate = rate;
            s.channels = channels;
            if (!decodeSamples(coding, bytesPerSample, b + at + 8, frames * channels, s.samples))
                return WaveRead::Unplayable;
            out = std::move(s);
            return WaveRead::Sound;
        }
        at += 8 + size + (size & 1);
    }
    return WaveRead::Unplayable;
}

QByteArray RenderSound(const Sound &sound, const QAudioFormat &format)
{
    const int outRate = format.sampleRate();
    const int outCh = format.channelCount();
    const int inCh = sound.channels;
    const qsizetype inFrames = sound.frames();
    if (outRate <= 0 || outCh <= 0 || inFrames == 0)
        return {};
    const qsizetype outFrames = qsizetype(std::ceil(double(inFrames) * outRate / sound.sampleRate));
    const int bytes = format.bytesPerSample();
    QByteArray out(outFrames * outCh * bytes, Qt::Uninitialized);
    char *dst = out.data();
    const float *in = sound.samples.constData();
    const double step = double(sound.sampleRate) / outRate;

    auto sampleAt = [&](qsizetype frame, int ch) { return in[frame * inCh + ch]; };
    // One output channel's value at a source position, linearly interpolated.
    auto channelValue = [&](qsizetype i0, qsizetype i1, double frac, int outC) -> float {
        auto one = [&](int c) {
            return float(sampleAt(i0, c) * (1.0 - frac) + sampleAt(i1, c) * frac);
        };
        if (inCh == 1)
            return one(0);
        if (outCh == 1) {
            float sum = 0;
            for (int c = 0; c < inCh; ++c)
                sum += one(c);
            return sum / inCh;
        }
        return one(outC % inCh);
    };

    for (qsizetype i = 0; i < outFrames; ++i) {
        const double pos = i * step;
        const qsizetype i0 = std::min<qsizetype>(qsizetype(pos), inFrames - 1);
        const qsizetype i1 = std::min<qsizetype>(i0 + 1, inFrames - 1);
        const double frac = pos - double(i0) > 1.0 ? 0.0 : pos - double(i0);
        for (int c = 0; c < outCh; ++c) {
            const float v = std::clamp(channelValue(i0, i1, frac, c), -1.0f, 1.0f);
            switch (format.sampleFormat()) {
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
                std::memset(dst, 0, bytes);
            }
            dst += bytes;
        }
    }
    return out;
}
