#include "listwriter.h"
#include "dbconnection.h"
#include "dbquery.h"

#include <QVariant>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// A lock of the other program is waited for in steps this long, so an end
// asked for meanwhile is seen within one.
constexpr int kWriterBusyMs = 250;
// Between tries after a failure: soon enough that the marks land within
// seconds once the file can be written again, seldom enough to cost nothing.
constexpr std::chrono::milliseconds kFirstRetry{250};
constexpr std::chrono::milliseconds kLongestRetry{2000};
constexpr std::chrono::milliseconds kRest{250};
// Set once a writer is left in a write at its end.
std::atomic<bool> s_leftWriting{false};

const QString kEmptyList = QStringLiteral("delete from tbunyi");
const QString kInsertRing = QStringLiteral(
    "insert into tbunyi (kodeurut, kategori, hari, jamke, jam, bunyi, tgl, ismati) values (?, ?, ?, ?, ?, ?, ?, ?)");
const QString kMarkDone = QStringLiteral("update tbunyi set ismati=1 where kodeurut=?");
const QString kSetTime = QStringLiteral("update tbunyi set jam=? where kodeurut=?");

// A text as the timetable held it: a missing value stays missing.
QVariant text(const QString &s)
{
    return s.isNull() ? QVariant() : QVariant(s);
}

struct Change
{
    int number;
    bool time;     // false: the ring is done; true: it rings at `jam`
    QString jam;
};

struct Batch
{
    bool whole = false;            // replace the file's list with `rings`
    std::vector<Ring> rings;
    std::vector<Change> changes;   // else these, in order
};

enum class Outcome { Written, Busy, Reopen, NotOurList, Failed };

} // namespace

struct ListWriter::State
{
    mutable std::mutex mutex;
    std::condition_variable wake;      // work was queued, or the end was asked for
    std::condition_variable settled;   // a batch was written, or failed
    QString connection;
    std::vector<Ring> list;            // what the file must hold
    bool whole = false;                // the whole list must be written
    std::vector<Change> changes;       // else these, made since the file last held the list
    bool writing = false;
    bool held = false;                 // the last write met another program's lock
    bool ending = false;
    bool abandoned = false;            // the end came first: stop at once
    bool failing = false;
    QString failure;
    unsigned streak = 0;

    bool hasWork() const { return whole || !changes.empty(); }
    bool written() const { return !hasWork() && !writing; }
    Ring *ring(int number)
    {
        // Numbered 1 to n in order, unless the list was given otherwise.
        if (number >= 1 && size_t(number) <= list.size() && list[size_t(number) - 1].number == number)
            return &list[size_t(number) - 1];
        const auto it = std::find_if(list.begin(), list.end(), [number](const Ring &r) { return r.number == number; });
        return it == list.end() ? nullptr : &*it;
    }
    void queue(Change change)
    {
        if (!whole)
            changes.push_back(std::move(change));
        wake.notify_all();
    }
};

namespace {

Outcome write(std::unique_ptr<Connection> &conn, bool &connWorked, const QString &cs, const Batch &batch,
              QString &failure)
{
    try {
        if (conn && conn->connectionString() != cs)
            conn.reset();
        if (!conn) {
            connWorked = false;
            conn = std::make_unique<Connection>();
            conn->setConnectionString(cs);
            conn->setBusyTimeout(kWriterBusyMs);
            conn->open();
        }
        WriteTransaction tx(*conn);
        Query q(conn.get());
        if (batch.whole) {
            ExecQuery(q, kEmptyList);
            for (const Ring &r : batch.rings)
                ExecQuery(q, kInsertRing,
                          {r.number, text(r.kategori), text(r.hari), text(r.jamke), text(r.jam), text(r.bunyi), r.day,
                           r.done});
        } else {
            for (const Change &c : batch.changes) {
                if (c.time)
                    ExecQuery(q, kSetTime, {text(c.jam), c.number});
                else
                    ExecQuery(q, kMarkDone, {c.number});
                // The file no longer holds the list (emptied, or another file
                // put in its place): it gets the whole list again.
                if (conn->changes() == 0)
                    return Outcome::NotOurList;
            }
        }
        tx.commit();
        connWorked = true;
        return Outcome::Written;
    } catch (const DbBusyError &) {
        return Outcome::Busy;
    } catch (const AppError &e) {
        failure = e.text();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    conn.reset();
    // A connection that has worked fails when its file was deleted or
    // replaced under it: opened afresh, it finds out which, and only what a
    // fresh connection meets is a failure worth telling.
    if (connWorked) {
        connWorked = false;
        return Outcome::Reopen;
    }
    return Outcome::Failed;
}

} // namespace

void ListWriter::run(const std::shared_ptr<State> &st)
{
    std::unique_ptr<Connection> conn;
    bool connWorked = false;
    std::chrono::milliseconds retry = kFirstRetry;
    std::unique_lock lock(st->mutex);
    for (;;) {
        st->wake.wait(lock, [&] { return st->abandoned || st->ending || st->hasWork(); });
        if (st->abandoned || !st->hasWork())
            break;
        Batch batch;
        if (st->whole) {
            batch.whole = true;
            batch.rings = st->list;
            st->whole = false;
        } else {
            batch.changes = std::exchange(st->changes, {});
        }
        st->writing = true;
        const QString cs = st->connection;
        lock.unlock();
        QString failure;
        const auto began = std::chrono::steady_clock::now();
        const Outcome outcome = write(conn, connWorked, cs, batch, failure);
        const auto took = std::chrono::steady_clock::now() - began;
        lock.lock();
        st->writing = false;
        st->held = outcome == Outcome::Busy;
        switch (outcome) {
        case Outcome::Written:
            st->failing = false;
            st->failure.clear();
            retry = kFirstRetry;
            break;
        case Outcome::Busy:
            // The other program's lock is waited out, however long it lasts.
            if (batch.whole) {
                st->whole = true;
            } else if (!st->whole) {
                batch.changes.insert(batch.changes.end(), std::make_move_iterator(st->changes.begin()),
                                     std::make_move_iterator(st->changes.end()));
                st->changes = std::move(batch.changes);
            }
            break;
        case Outcome::Reopen:
        case Outcome::NotOurList:
            st->whole = true;
            st->changes.clear();
            break;
        case Outcome::Failed:
            st->whole = true;
            st->changes.clear();
            if (!st->failing) {
                st->failing = true;
                st->failure = failure;
                ++st->streak;
            }
            break;
        }
        st->settled.notify_all();
        if (outcome == Outcome::Failed) {
            st->wake.wait_for(lock, retry, [&] { return st->abandoned; });
            retry = std::min(retry * 2, kLongestRetry);
        } else if (outcome == Outcome::Written && took > kRest && !st->ending) {
            // On a slow disk a commit holds the file for a second and more,
            // and with bells on consecutive seconds the next one would take
            // it again at once: the administration program could not read it
            // for as long. A rest after such a commit lets it in; the changes
            // made meanwhile go in the next commit together.
            st->wake.wait_for(lock, kRest, [&] { return st->abandoned || st->ending; });
        }
    }
    st->settled.notify_all();
}

ListWriter::ListWriter() : m_state(std::make_shared<State>()) {}

ListWriter::~ListWriter()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->ending = true;
    }
    m_state->wake.notify_all();
    bool written = false;
    {
        // While another program holds the file, what is queued cannot land
        // however long the end waits.
        std::unique_lock lock(m_state->mutex);
        const State &st = *m_state;
        m_state->settled.wait_for(lock, kEndWait,
                                  [&] { return st.written() || (st.failing && !st.writing) || st.held; });
        written = st.written();
    }
    {
        std::lock_guard lock(m_state->mutex);
        m_state->abandoned = true;
    }
    m_state->wake.notify_all();
    if (!m_thread.joinable())
        return;
    // A thread still in a write may wait on the disk or a lock for long: it
    // holds its own share of the state and stops after that write.
    if (written) {
        m_thread.join();
    } else {
        s_leftWriting = true;
        m_thread.detach();
    }
}

bool ListWriter::leftWriting()
{
    return s_leftWriting;
}

void ListWriter::rebuild(const QString &cs, std::vector<Ring> rings)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->connection = cs;
        m_state->list = std::move(rings);
        m_state->whole = true;
        m_state->changes.clear();
        if (!m_thread.joinable())
            m_thread = std::thread(&ListWriter::run, m_state);
    }
    m_state->wake.notify_all();
}

void ListWriter::markDone(int number)
{
    std::lock_guard lock(m_state->mutex);
    if (Ring *r = m_state->ring(number)) {
        r->done = true;
        m_state->queue({number, false, {}});
    }
}

void ListWriter::setTime(int number, const QString &jam)
{
    std::lock_guard lock(m_state->mutex);
    if (Ring *r = m_state->ring(number)) {
        r->jam = jam;
        m_state->queue({number, true, jam});
    }
}

bool ListWriter::waitUntilWritten(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_state->mutex);
    const State &st = *m_state;
    m_state->settled.wait_for(lock, limit, [&] { return st.written() || (st.failing && !st.writing); });
    return st.written();
}

ListWriter::Failure ListWriter::failure() const
{
    std::lock_guard lock(m_state->mutex);
    return {m_state->failure, m_state->streak};
}
