#include "donewriter.h"
#include "dbconnection.h"
#include "dbquery.h"

#include <memory>
#include <utility>

namespace {

// The first row of that day with that number, as the tick's own query would
// find it.
const QString kMarkDone = QStringLiteral(
    "update tbunyi set ismati=1 where rowid=(select rowid from tbunyi where day(tgl)=?and month(tgl)=?"
    "and year(tgl)=?and kodeurut=? order by kodeurut limit 1)");

constexpr int kWriterBusyMs = 5000;

} // namespace

DoneWriter::~DoneWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void DoneWriter::mark(const QString &cs, const QDate &day, int number)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({cs, {day, number}});
        if (!m_thread.joinable())
            m_thread = std::thread(&DoneWriter::run, this);
    }
    m_wake.notify_all();
}

void DoneWriter::waitUntilWritten()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

QString DoneWriter::takeFailure()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_failure, QString());
}

std::vector<DoneWriter::Mark> DoneWriter::takeWritten()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_written, {});
}

void DoneWriter::run()
{
    std::unique_ptr<Connection> conn;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_ending || !m_queue.empty(); });
        if (m_queue.empty())
            break;   // ending, and nothing left to write
        const Queued queued = m_queue.front();
        const Mark &mark = queued.mark;
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        QString failure;
        try {
            if (!conn || conn->connectionString() != queued.connection) {
                conn = std::make_unique<Connection>();
                conn->setConnectionString(queued.connection);
                // Nothing waits for this thread: it may wait out a longer
                // write of the other program rather than lose the mark, yet
                // ends well within the time a later runner gives it to end.
                conn->setBusyTimeout(kWriterBusyMs);
                conn->open();
            }
            Query q(conn.get());
            ExecQuery(q, kMarkDone, {mark.day.day(), mark.day.month(), mark.day.year(), mark.number});
        } catch (const AppError &e) {
            failure = e.text();
            // Opened afresh for the next mark: the file may be back by then.
            conn.reset();
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
            conn.reset();
        }
        lock.lock();
        if (failure.isEmpty())
            m_written.push_back(mark);
        else
            m_failure = failure;
        m_busy = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
    m_idle.notify_all();
}
