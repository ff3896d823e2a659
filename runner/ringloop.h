#pragma once
#include "dbconnection.h"
#include "dbquery.h"
#include "listwriter.h"
#include "ring.h"
#include "secondtimer.h"

#include <QDateTime>
#include <QObject>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class WavePlayer;

// The bell runner's ring list and one-second ring loop, without widgets: the
// window shows what this holds. The clock and the player are handed in, so
// tests can run whole days in milliseconds.
//
// Today's list is read from the database once, at start-up, and lives here:
// every tick decides from it, and tbunyi follows it on a thread of its own
// (ListWriter). The runner is the only program that writes tbunyi, so the
// file can only ever be behind, never ahead; a tick that read it would wait
// on the disk and on other programs' locks.
class RingLoop : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // A clock that nobody sets, in microseconds from any origin.
    using Steady = std::function<qint64()>;

    // With no clock the system clock is read and the two timers tick by
    // themselves; with one, the timers keep their on/off state but the caller
    // runs the handlers, and the steady clock follows the given one unless
    // set apart (setSteadyClock).
    explicit RingLoop(WavePlayer *player, Clock clock = {}, QObject *parent = nullptr);
    void setSteadyClock(Steady steady) { m_steady = std::move(steady); }

    // The folder the database is looked for in ("dbfile/DBVelmor2010.mdb"
    // below it); the program folder unless set.
    void setProgramDir(const QString &dir) { m_programDir = dir; }
    // The database file of the runner in that program folder.
    static QString DatabaseIn(const QString &programDir);

    // Start-up: opens the database beside the program, reads the active
    // category and today's timetable into the ring list and takes the first
    // pending ring; tbunyi is rebuilt behind. While another program holds the
    // file locked, only the clock runs and each clock tick tries again.
    void FormShow();
    void Timer1Timer();   // the ring tick
    void Timer2Timer();   // the clock, and start-up again while the file is locked
    void LoadPending();
    void MarkRingDone();
    enum class Grid { All, Pending };
    void ShowToday(Grid which);

    // Moves every ring of the list later by the offset text (a time of day);
    // waiting events run between rows. A press while a shift runs does nothing.
    void TimeShift(const QString &offsetText);
    bool isShifting() const { return m_shifting; }
    // What runs between the shift's rows (events by default; tests step in).
    void setBetweenRows(std::function<void()> fn) { m_betweenRows = std::move(fn); }

    // Waits until tbunyi holds the list as it stands here, or writing fails,
    // or the limit passes; true when written.
    bool waitUntilWritten(std::chrono::milliseconds limit = std::chrono::hours(24))
    {
        return m_writer.waitUntilWritten(limit);
    }

    // The window's boxes.
    const QString &clockText() const { return m_clockText; }      // RzEdit1
    const QString &ringText() const { return m_ringText; }        // RzEdit2
    const QString &category() const { return m_category; }       // RzEdit3
    const QString &ringNumber() const { return m_ringNumber; }    // RzEdit4
    const QString &ringSound() const { return m_ringSound; }      // RzEdit5
    bool ringPending() const { return m_pending; }
    // Start-up found the file locked and tries again at each clock tick.
    bool waitingForFile() const { return m_waitingForFile; }
    const std::vector<Ring> &rings() const { return m_rings; }

    QDateTime now() const { return m_clock(); }
    QString databasePath() const;

    Connection ADOConnection1;
    Query ADOQuery1;    // the active category
    Query ADOQuery2;    // today's timetable rows
    Query ADOQuery4;    // today's list as the grid shows it
    SecondTimer Timer1;
    SecondTimer Timer2;

    static const QString kNoRing;   // "00:00:00"

signals:
    void boxesChanged();
    // Start-up narrows the window to its small width.
    void narrow();

private:
    // Start-up, step by step; false while the file is locked.
    bool StartUp();
    void OpenDatabase();
    void ReadActiveCategory();
    void ReadTodaysTimetable();
    void BuildTodaysList();
    void RunClockOnly();

    void setClock(const QDateTime &now);
    // Reads the wall clock for the tick and notes it against the steady
    // one; true when the wall clock was set since the last tick.
    bool readTickTime();
    // The bell given ahead was aimed at a second of the clock as it stood:
    // taken back unless it has begun, so the rules of the day decide its
    // ring again by the clock as it stands now.
    void clockWasSet();
    // What the tick found about the pending ring, for the boxes it shows.
    struct TickReport
    {
        QString badTime;        // its time is no time
        QString soundFailure;   // its file could not be played
    };
    // The one decision of the tick about the pending ring: sound it, mark
    // it passed, set it aside, or wait.
    void decidePending(TickReport &report);
    // Shows what the tick found, each failure once.
    void reportTick(const TickReport &found, const QString &failure);
    void clearPending();
    Ring *pendingRing();
    // Plays the ring's sound; a failure's text for the tick to show.
    QString soundRing(const Ring &ring);
    // The pending ring due in the next second is handed to the player now,
    // so it begins on its frame whatever the next tick does.
    void prepareNext();
    // A prepared ring the shift moved off its moment does not sound.
    void reviewPrepared();
    qint64 momentUs(const QDate &day, const QTime &at) const;
    void report(const QString &text);
    // Says once why tbunyi cannot be written, until it can be again.
    void reportWriteFailure();

    WavePlayer *m_player;
    Clock m_clock;
    Steady m_steady;
    std::optional<qint64> m_wallLessSteady;   // at the last tick, µs
    qint64 m_tickSteady = 0;                  // the steady clock at the tick
    QString m_programDir;
    QDateTime m_tickTime;    // the clock as read at the start of the handler
    QString m_clockText, m_ringText, m_category, m_ringNumber, m_ringSound;
    bool m_pending = false;
    QDate m_pendingDay;      // the date whose list the pending ring came from
    bool m_narrowed = false;
    bool m_waitingForFile = false;
    bool m_shifting = false;
    QString m_lastTickFailure;
    unsigned m_shownWriteStreak = 0;
    std::function<void()> m_betweenRows;

    // The ring handed to the player ahead of its second.
    struct Prepared
    {
        int number;
        QDate day;
        QTime at;
        qint64 steadyAt;   // its moment on the steady clock: it begins then
    };
    std::optional<Prepared> m_prepared;

    std::vector<Ring> m_rings;   // today's list, in kodeurut order
    // What the grid shows, so a tick that changed nothing leaves it alone.
    struct GridKey
    {
        Grid which;
        QDate day;
        quint64 version;
        bool operator==(const GridKey &) const = default;
    };
    quint64 m_listVersion = 0;   // counts the changes to m_rings
    std::optional<GridKey> m_gridShows;
    ListWriter m_writer;
};
