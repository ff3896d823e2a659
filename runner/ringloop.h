#pragma once
#include "dbconnection.h"
#include "dbquery.h"
#include "donewriter.h"
#include "secondtimer.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <functional>
#include <vector>

class WavePlayer;

// The bell runner's ring list and one-second ring loop, without widgets: the
// window shows what this holds. The clock and the player are handed in, so
// tests can run whole days in milliseconds.
class RingLoop : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // With no clock the system clock is read and the two timers tick by
    // themselves; with one, the timers keep their on/off state but the caller
    // runs the handlers.
    explicit RingLoop(WavePlayer *player, Clock clock = {}, QObject *parent = nullptr);

    // The folder the database is looked for in ("dbfile/DBVelmor2010.mdb"
    // below it); the program folder unless set.
    void setProgramDir(const QString &dir) { m_programDir = dir; }
    // The database file of the runner in that program folder.
    static QString DatabaseIn(const QString &programDir);

    // Start-up: opens the database beside the program, rebuilds today's ring
    // list in tbunyi and takes the first pending ring.
    void FormShow();
    void Timer1Timer();   // the ring tick
    void Timer2Timer();   // the clock only
    void LoadPending();
    // The ring counts as done at once; the row in tbunyi is written on the
    // done-writer's thread, so the tick never waits for the disk.
    void MarkRingDone();
    // Blocks until the rings marked so far are written to tbunyi.
    void waitUntilMarksWritten() { m_doneWriter.waitUntilWritten(); }
    enum class Grid { All, Pending };
    void ShowToday(Grid which);

    // Moves every ring of tbunyi later by the offset text (a time of day);
    // waiting events run between rows. A press while a shift runs does nothing.
    void TimeShift(const QString &offsetText);
    bool isShifting() const { return m_shifting; }
    // What runs between the shift's rows (events by default; tests step in).
    void setBetweenRows(std::function<void()> fn) { m_betweenRows = std::move(fn); }

    // The window's boxes.
    const QString &clockText() const { return m_clockText; }      // RzEdit1
    const QString &ringText() const { return m_ringText; }        // RzEdit2
    const QString &category() const { return m_category; }       // RzEdit3
    const QString &ringNumber() const { return m_ringNumber; }    // RzEdit4
    const QString &ringSound() const { return m_ringSound; }      // RzEdit5
    bool ringPending() const { return m_pending; }

    QDateTime now() const { return m_clock(); }
    QString databasePath() const;

    Connection ADOConnection1;
    Query ADOQuery1;    // the active category
    Query ADOQuery2;    // today's timetable rows
    Query ADOQuery4;    // tbunyi; the grid shows it
    Query ADOQuery5;    // statements without rows
    Query adosetmundur; // the time shift
    SecondTimer Timer1;
    SecondTimer Timer2;

    static const QString kNoRing;   // "00:00:00"

signals:
    void boxesChanged();
    // Start-up narrows the window to its small width.
    void narrow();

private:
    QString todayFilter(const QString &ending, QVariantList &params, const QVariantList &extra = {}) const;
    // Start-up, step by step.
    void OpenDatabase();
    void EmptyTodaysList();
    void ReadActiveCategory();
    bool ReadTodaysTimetable();   // false: today has no rings
    void WriteTodaysList();
    void RunClockOnly();

    // The text and values that select today's rings not yet done.
    QString pendingFilter(QVariantList &params);
    // The rings of that day marked done by this runner and not yet written.
    QSet<int> &doneOn(const QDate &day);
    void writeMarks();
    void setClock(const QDateTime &now);
    void clearPending();
    // The first ring of m_lastList not marked done becomes the pending one.
    void takePending();
    void report(const QString &text);

    WavePlayer *m_player;
    Clock m_clock;
    QString m_programDir;
    QDateTime m_tickTime;    // the clock as read at the start of the handler
    QString m_clockText, m_ringText, m_category, m_ringNumber, m_ringSound;
    bool m_pending = false;
    QDate m_pendingDay;      // the date whose list the pending ring came from
    bool m_shifting = false;
    bool m_pendingListLoaded = false;   // ADOQuery4 holds what LoadPending just read
    QString m_lastTickFailure;
    std::function<void()> m_betweenRows;
    // Rings of m_doneDay marked done by this runner that the writer has not
    // written yet (or could not write): tbunyi still shows them pending.
    QDate m_doneDay;
    QSet<int> m_doneNumbers;
    std::vector<DoneWriter::Mark> m_marksToWrite;   // marked in this tick
    bool m_inTick = false;
    DoneWriter m_doneWriter;
    // Today's rings not yet done, as LoadPending last read them: the query's
    // rows, shared, and the columns of the ring's time, number and sound.
    struct ListedRings
    {
        QVector<QVector<QVariant>> rows;
        int time = -1, number = -1, sound = -1;
    };
    ListedRings m_lastList;
    QDate m_lastListDay;
    bool m_lastListUsed = false;   // this tick could not read the file
};
