#pragma once
#include "wavesound.h"

#include <QAudioFormat>
#include <QObject>
#include <memory>
#include <optional>

// Where the player's sounds go.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    // Whether the system reports at least one audio output.
    virtual bool hasDevice() const = 0;
    // Starts the sound at once, replacing one still playing; does not wait.
    virtual void play(const Sound &sound) = 0;
    virtual void stop() = 0;
};

// What a sound file may be: larger files are refused, and a file that has not
// been read whole within the time limit is given up, so a ring tick never
// waits long for a file.
constexpr qint64 kMaxSoundFileBytes = 64 * 1024 * 1024;
constexpr int kReadTimeLimitMs = 500;

// The runner's WAV player: a file is read whole into memory when loaded, and
// played from memory.
class WavePlayer
{
public:
    explicit WavePlayer(SoundOutput *output) : m_output(output) {}

    // Throws AppError "Cannot open file \"<path>\". <reason>" when the file
    // cannot be read: the system's reason, or that it is no regular file, is
    // too large or did not arrive within the time limit. A file too short for
    // a WAV header and a WAVE that cannot be played (its coding, its sample
    // rate) are failures as well. An empty file leaves no sound loaded. A WAV
    // file replaces the loaded sound and stops one still playing. Any other
    // file leaves no sound loaded either, so a ring never plays another
    // ring's sound.
    void LoadFromFile(const QString &path);
    // Plays the loaded sound when there is one and an audio output exists;
    // otherwise does nothing and reports nothing.
    void Play();

    bool hasSound() const { return m_sound.has_value(); }
    SoundOutput *output() const { return m_output; }

private:
    SoundOutput *m_output;
    std::optional<Sound> m_sound;
};

class BellSource;
class QAudioSink;
class QThread;

// One audio stream kept open for the program's life, silent between bells.
// Short sounds given to a fresh stream each time are often lost or clipped by
// the sound server; written into a stream that is already running they arrive
// whole and on time. The stream is fed from its own thread, so a slow database
// statement on the window's thread never starves it.
class SinkOutput : public SoundOutput
{
public:
    SinkOutput();
    ~SinkOutput() override;

    bool hasDevice() const override;
    void play(const Sound &sound) override;
    void stop() override;

    // Opens the stream when a device exists, so the first bell does not wait
    // for it; returns whether the stream runs.
    bool open();
    QAudioFormat format() const { return m_format; }

private:
    void openInThread();
    void closeInThread();

    QThread *m_thread;
    QObject *m_context;        // lives in m_thread
    QAudioSink *m_sink = nullptr;
    BellSource *m_source = nullptr;
    QAudioFormat m_format;
};
