#pragma once
#include "soundfile.h"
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

// A sound file whose header and first part have not arrived within the time
// limit is given up, so a ring tick never waits long for a file.
constexpr int kReadTimeLimitMs = 500;
// Reads of one file given up and still hanging, beyond which that file is
// refused at once: a file that always hangs does not pile up threads ring
// after ring, and never holds back another file.
constexpr int kMaxHangingReadsPerFile = 2;
// How much of the sound has arrived before it starts, when the disk
// delivers it within the time limit: more than the output keeps queued.
constexpr int kFirstPartSeconds = 3;

// The runner's WAV player: a file is opened and its header read when loaded;
// its sound is read ahead on a thread of its own while it plays.
class WavePlayer
{
public:
    explicit WavePlayer(SoundOutput *output) : m_output(output) {}

    // Throws AppError "Cannot open file \"<path>\". <reason>" when the file
    // cannot be read: the system's reason, or that it is no regular file,
    // that its header did not arrive within the time limit, or that earlier
    // reads of it still hang. A file too short for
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
    // Called before each read of a sound file (tests: a slow or dead disk).
    void setReadHook(ReadHook hook) { m_readHook = std::move(hook); }

private:
    SoundOutput *m_output;
    ReadHook m_readHook;
    std::optional<Sound> m_sound;
};
