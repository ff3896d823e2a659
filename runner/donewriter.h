#pragma once
#include <QDate>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Writes "this ring is done" to tbunyi on a thread of its own. Each mark is
// one short write transaction, and its commit waits for the disk: on a busy
// disk that takes from a tenth of a second to several, and a ring tick that
// waited for it could let the next ring's second pass without a tick. The
// tick remembers what it marked and never waits here.
//
// The thread has its own connection to the database file, opened at the
// first mark; marks are written in the order they were given.
class DoneWriter
{
public:
    DoneWriter() = default;
    // Writes what is still queued before it returns: a ring marked done
    // stays done in the file after the runner ends.
    ~DoneWriter();
    DoneWriter(const DoneWriter &) = delete;
    DoneWriter &operator=(const DoneWriter &) = delete;

    // Queues "ring `number` of `day` is done", to be written through the
    // connection string `cs`, and returns at once.
    void mark(const QString &cs, const QDate &day, int number);
    // Blocks until every queued mark has been written or has failed.
    void waitUntilWritten();
    // The text of the last failure since the last call, or empty.
    QString takeFailure();

    struct Mark
    {
        QDate day;
        int number;
    };
    // The marks written since the last call. A mark that failed is not
    // among them: the ring stays done in the runner all the same.
    std::vector<Mark> takeWritten();

private:
    struct Queued
    {
        QString connection;
        Mark mark;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;   // a mark was queued, or the end was asked for
    std::condition_variable m_idle;   // the queue ran empty
    std::deque<Queued> m_queue;
    std::vector<Mark> m_written;
    bool m_busy = false;              // a mark taken from the queue is being written
    bool m_ending = false;
    QString m_failure;
    std::thread m_thread;
};
