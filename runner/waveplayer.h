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

// One audio stream kept open for the program's life, silent between bells.
// Short sounds given to a fresh stream each time are often lost or clipped by
// the sound server; written into a stream that is already running they arrive
// whole and on time. The stream is written straight to the sound server from
// a thread of its own at a raised priority, with little queued, so a slow
// database statement on the window's thread never starves it and a bell
// waits behind little silence.
//
// A bell is placed by the stream's position, not by when the stream next
// asks for data: one started within a second begins a fixed moment after
// that second's boundary, or at once when that moment has passed. Bells on
// consecutive seconds are therefore exactly a second apart.
class SinkOutput : public SoundOutput
{
public:
    SinkOutput();
    ~SinkOutput() override;
    SinkOutput(const SinkOutput &) = delete;
    SinkOutput &operator=(const SinkOutput &) = delete;

    bool hasDevice() const override;
    // The sound replaces the one playing at the moment it starts.
    void play(const Sound &sound) override;
    // Ends the sound playing at the moment a bell given now would start.
    void stop() override;

    // Connects the stream when a device exists, so the first bell does not
    // wait for it; returns whether the stream runs. Waits no longer than
    // `waitMs` for the sound server.
    bool open(int waitMs = 2000);
    QAudioFormat format() const;

    // How long after its second's boundary a bell begins.
    static constexpr int kStartAfterSecondMs = 30;

    class Stream;

private:
    std::unique_ptr<Stream> m_stream;
};
