#pragma once
#include "ring.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// Keeps tbunyi a copy of the runner's ring list, on a thread of its own.
//
// The runner decides every ring from the list it holds; the file only follows
// it, so a disk that takes a second to flush or another program that holds
// the file locked for a minute costs no ring. Changes are written in the order
// they were made, as many at a time as have gathered, each batch in one short
// transaction. A write that meets a lock waits for it; one that fails (the
// file went away, the disk is full) is tried again, and the whole list is
// written then, so whatever the file became, it holds the list again once it
// can be written. Nothing is dropped while the runner runs.
class ListWriter
{
public:
    ListWriter();
    // Waits at most kEndWait for the changes still queued, then leaves them:
    // a runner asked to end must end, and its next start rebuilds the list.
    // While another program holds the file it does not wait at all: nothing
    // queued could land.
    ~ListWriter();
    ListWriter(const ListWriter &) = delete;
    ListWriter &operator=(const ListWriter &) = delete;

    // The file's list becomes `rings`, through the connection string `cs`
    // (the whole table is replaced).
    void rebuild(const QString &cs, std::vector<Ring> rings);
    // Ring `number` of the list is done.
    void markDone(int number);
    // Ring `number` of the list rings at `jam` now.
    void setTime(int number, const QString &jam);

    // Waits until the file holds the list as it stands, or until writing
    // fails for a reason other than a lock, or `limit` passes. True: written.
    bool waitUntilWritten(std::chrono::milliseconds limit = std::chrono::hours(24));

    struct Failure
    {
        QString text;        // empty while writes go through (or wait for a lock)
        unsigned streak = 0; // counts the times writing started to fail
    };
    // Why writing fails now, said once per streak by the caller: the text of
    // the streak's first failure, kept until a write lands again.
    Failure failure() const;

    static constexpr std::chrono::milliseconds kEndWait{750};

    // Whether a writer was left in a write at its end. The process must then
    // end without its own clean-up (the libraries' handlers at exit, the
    // statics), which would run under that write.
    static bool leftWriting();

private:
    struct State;
    // The thread holds its own share of the state: it may outlive the writer.
    static void run(const std::shared_ptr<State> &st);
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
