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
    // Whether the sound server offers an output now.
    virtual bool hasDevice() const = 0;
    // Starts the sound at once, replacing one still playing; does not wait.
    virtual void play(const Sound &sound) = 0;
    // The sound begins at `atUs` (wall clock, microseconds since the epoch),
    // replacing one still playing then; until then nothing changes.
    virtual void playAt(const Sound &sound, qint64 atUs) = 0;
    // The sound given for `atUs`, which has not begun, does not sound.
    virtual void withdraw(qint64 atUs) = 0;
    virtual void stop() = 0;
    // Whether the sound given for `atUs` was taken back, unheard, because
    // the wall clock was set by more than kClockSetUs before it began.
    virtual bool takenBack(qint64 /*atUs*/) const { return false; }
};

// The wall clock set by more than this (the time service stepping it,
// someone correcting it) has moved every ring's second against the steady
// clock the bells given ahead are placed by. Less is two clocks read a
// moment apart.
constexpr qint64 kClockSetUs = 100000;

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
    //
    // A file prepared for this ring (Prepare) is not read again: its sound,
    // or its failure, is taken as it was found then.
    void LoadFromFile(const QString &path);
    // Plays the loaded sound when there is one and an audio output exists;
    // otherwise does nothing and reports nothing (the error output hears it
    // once while no output exists). A prepared sound was handed over already.
    void Play();

    // Reads the file of a ring due at `atUs` (wall clock, microseconds) and
    // hands its sound to the output to begin then: neither the ring's own
    // tick nor the sound thread then has to be on time. The sound playing
    // now plays on until that moment. Never throws: a failure is kept for
    // the ring's tick to report when it loads the file. A sound prepared
    // before and not loaded since is let be: its moment may have come.
    void Prepare(const QString &path, qint64 atUs);
    // The prepared sound does not sound; for a moment still ahead.
    void Withdraw();
    // Whether the prepared sound was taken back by the output because the
    // wall clock was set before it began.
    bool TakenBack() const;
    // Whether the output exists; when it does not, the error output hears
    // so once, until it exists again.
    bool checkOutput();

    bool hasSound() const { return m_sound.has_value(); }
    SoundOutput *output() const { return m_output; }
    // Called before each read of a sound file (tests: a slow or dead disk).
    void setReadHook(ReadHook hook) { m_readHook = std::move(hook); }

private:
    // What reading a file found.
    struct Read
    {
        enum Kind { Playable, Nothing, Failed } kind = Nothing;
        Sound sound;
        QString failure;
        bool stopsSound = false;   // a WAVE that cannot play ends the one playing
    };
    Read read(const QString &path);

    SoundOutput *m_output;
    ReadHook m_readHook;
    std::optional<Sound> m_sound;
    bool m_placed = false;   // the loaded sound was handed over when it was prepared
    struct Prepared
    {
        QString path;
        qint64 atUs = 0;
        Read found;
        bool placed = false;
    };
    std::optional<Prepared> m_prepared;
    bool m_saidNoOutput = false;
};
