#include "waveplayer.h"
#include "apperror.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>
#include <QMutex>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString quotedFullPath(const QString &path)
{
    return QLatin1Char('"') + QFileInfo(path).absoluteFilePath() + QLatin1Char('"');
}

[[noreturn]] void cannotOpen(const QString &path, int err)
{
    throw AppError(QStringLiteral("Cannot open file ") + quotedFullPath(path) + QStringLiteral(". ")
                   + systemReason(err));
}

QByteArray readWholeFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        cannotOpen(path, errno);
    QByteArray bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            cannotOpen(path, err);   // a folder, for one
        }
        if (n == 0)
            break;
        bytes.append(buf, n);
    }
    ::close(fd);
    return bytes;
}

} // namespace

void WavePlayer::LoadFromFile(const QString &path)
{
    const QByteArray bytes = readWholeFile(path);
    Sound sound;
    switch (ReadWave(bytes, sound)) {
    case WaveRead::Sound:
        sound.source = path;
        m_output->stop();
        m_sound = std::move(sound);
        return;
    case WaveRead::TooShort:
        throw AppError(QStringLiteral("Cannot read file ") + quotedFullPath(path)
                       + QStringLiteral(". The file is too short for a WAV header"));
    case WaveRead::Unplayable:
        m_output->stop();
        m_sound.reset();
        return;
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

// Yields the current bell, then silence, and never runs dry, so the stream
// stays open between bells.
class BellSource : public QIODevice
{
public:
    explicit BellSource(const QAudioFormat &format)
        : m_frameBytes(format.bytesPerFrame()),
          m_silence(format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : char(0))
    {
    }

    void setBell(QByteArray bytes)
    {
        QMutexLocker lock(&m_mutex);
        m_bell = std::move(bytes);
        m_pos = 0;
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return (qint64(1) << 20) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxlen) override
    {
        // Whole frames only, so a bell never starts in the middle of a frame.
        const qint64 len = m_frameBytes > 0 ? maxlen - maxlen % m_frameBytes : maxlen;
        QMutexLocker lock(&m_mutex);
        const qint64 n = std::min<qint64>(len, m_bell.size() - m_pos);
        if (n > 0) {
            std::memcpy(data, m_bell.constData() + m_pos, size_t(n));
            m_pos += n;
        }
        if (m_pos >= m_bell.size() && !m_bell.isEmpty()) {
            m_bell.clear();
            m_pos = 0;
        }
        std::memset(data + std::max<qint64>(n, 0), m_silence, size_t(len - std::max<qint64>(n, 0)));
        return len;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const int m_frameBytes;
    const char m_silence;
    QMutex m_mutex;
    QByteArray m_bell;
    qsizetype m_pos = 0;
};

SinkOutput::SinkOutput() : m_thread(new QThread), m_context(new QObject)
{
    m_thread->setObjectName(QStringLiteral("sound"));
    m_context->moveToThread(m_thread);
    m_thread->start();
}

SinkOutput::~SinkOutput()
{
    QMetaObject::invokeMethod(m_context, [this] { closeInThread(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_context;
    delete m_thread;
}

bool SinkOutput::hasDevice() const
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

bool SinkOutput::open()
{
    if (!hasDevice())
        return false;
    QMetaObject::invokeMethod(m_context, [this] { openInThread(); }, Qt::BlockingQueuedConnection);
    return m_source != nullptr;
}

void SinkOutput::openInThread()
{
    // A stream that still runs is kept; one that stopped (its device went
    // away, the server restarted) is made again.
    if (m_sink && m_sink->state() != QAudio::StoppedState && m_sink->error() == QAudio::NoError)
        return;
    closeInThread();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format = device.preferredFormat();
    if (format.sampleRate() <= 0 || format.channelCount() <= 0 || format.sampleFormat() == QAudioFormat::Unknown
        || !device.isFormatSupported(format)) {
        format.setSampleRate(44100);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
    }
    m_format = format;
    m_source = new BellSource(format);
    m_source->open(QIODevice::ReadOnly);
    m_sink = new QAudioSink(device, format);
    // Small enough that a bell starts promptly, large enough to ride out a
    // busy moment of this thread.
    m_sink->setBufferSize(format.bytesForDuration(150000));
    m_sink->start(m_source);
}

void SinkOutput::closeInThread()
{
    if (m_sink) {
        m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
    }
    delete m_source;
    m_source = nullptr;
}

void SinkOutput::play(const Sound &sound)
{
    if (!open())
        return;
    m_source->setBell(RenderSound(sound, m_format));
}

void SinkOutput::stop()
{
    if (m_source)
        m_source->setBell({});
}
