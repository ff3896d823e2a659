#pragma once
// The measuring side's programs and threads: clocks read in microseconds,
// a thread or program raised above the load it measures where that is
// allowed, and a program (parec, pacat) run with its standard output or
// input on a pipe of ours, ended with SIGTERM, then SIGKILL if it lingers.
// Qt Core and POSIX only, for the tests and the benchmarks alike.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

inline qint64 ClockUs(clockid_t clock)
{
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A measuring thread (or process, by its id) raised above the load it
// measures, when allowed: real time first, else nice -15. Says whether it was.
inline bool RaiseMeasuring(pid_t id = 0)
{
    sched_param p{};
    p.sched_priority = 10;
    if (id == 0 ? ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &p) == 0
                : ::sched_setscheduler(id, SCHED_FIFO, &p) == 0)
        return true;
    const id_t who = id_t(id == 0 ? pid_t(::syscall(SYS_gettid)) : id);
    return ::setpriority(PRIO_PROCESS, who, -15) == 0;
}

// A program whose standard output we read, or whose standard input we
// write, through a pipe. Ended with SIGTERM, then SIGKILL if it lingers.
class PipedChild
{
public:
    enum Direction { ReadItsOutput, WriteItsInput };

    PipedChild() = default;
    ~PipedChild() { end(); }
    PipedChild(const PipedChild &) = delete;
    PipedChild &operator=(const PipedChild &) = delete;

    bool start(const QStringList &argv, Direction direction)
    {
        int fds[2];
        if (argv.isEmpty() || ::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        const int ours = direction == ReadItsOutput ? fds[0] : fds[1];
        const int theirs = direction == ReadItsOutput ? fds[1] : fds[0];
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, theirs, direction == ReadItsOutput ? 1 : 0);
        if (direction == ReadItsOutput)
            ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        QList<QByteArray> args;
        for (const QString &a : argv)
            args << a.toLocal8Bit();
        std::vector<char *> cargs;
        for (QByteArray &a : args)
            cargs.push_back(a.data());
        cargs.push_back(nullptr);
        pid_t pid = -1;
        const int failed = ::posix_spawnp(&pid, cargs[0], &actions, nullptr, cargs.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(theirs);
        if (failed) {
            ::close(ours);
            return false;
        }
        m_pid = pid;
        m_fd = ours;
        return true;
    }

    int fd() const { return m_fd; }
    pid_t pid() const { return m_pid; }

    // Ends the program and closes our end of the pipe.
    void end()
    {
        endProgram();
        closeFd();
    }
    // Ends the program only: a thread still reading our end gets to its end.
    void endProgram(int graceMs = 3000)
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
            while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    ::kill(m_pid, SIGKILL);
                    ::waitpid(m_pid, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            m_pid = -1;
        }
    }
    void closeFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
};
