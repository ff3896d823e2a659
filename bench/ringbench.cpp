// Measures the bell runner's ring tick on a ring list of 5,000 rows of today,
// every tick deciding a ring (the heaviest tick there is), with the runner's
// window, its grid and its live one-second timer, for a given time:
//
//   build/bench/sondrel-bench [seconds=125] [rows=5000]
//
// Prints the start-up time, the median and worst tick, and how many clock
// seconds passed without a tick.
#include "benchdb.h"
#include "usondrel.h"
#include "sinkoutput.h"
#include "waveplayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cstdio>

namespace {

// A tenth of a second of silence: the player reads and plays it each tick.
void writeBell(const QString &path)
{
    WriteBenchWave(path, 8000, QVector<qint16>(800, 0));
}

void makeDatabase(const QString &programDir, int rows, QTime first)
{
    const QString bell = programDir + QStringLiteral("/bell.wav");
    writeBell(bell);
    MakeBenchDatabase(programDir, bell, rows, first);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Sondrel"));
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? args.at(1).toInt() : 125;
    const int rows = args.size() > 2 ? args.at(2).toInt() : 5000;

    QTemporaryDir dir;
    const QTime first = QTime::currentTime().addSecs(3);
    if (first.secsTo(QTime(23, 59, 59)) < seconds + 10) {
        std::fprintf(stderr, "too close to midnight for a run of %d s\n", seconds);
        return 2;
    }
    makeDatabase(dir.path(), rows, QTime(first.hour(), first.minute(), first.second()));

    SinkOutput output;
    output.open();
    WavePlayer player(&output);
    Tfsondrel window(&player);
    window.loop.setProgramDir(dir.path());

    QElapsedTimer startup;
    startup.start();
    window.show();   // start-up: the list of `rows` rows is built
    const double startupMs = startup.nsecsElapsed() / 1e6;
    const int listed = window.loop.ADOQuery4.rowCount();

    // Time each ring tick as the timer runs it.
    QVector<double> ticks;
    QSet<qint64> tickSeconds;
    QObject::disconnect(&window.loop.Timer1, nullptr, &window.loop, nullptr);
    QObject::connect(&window.loop.Timer1, &SecondTimer::timeout, &window.loop, [&] {
        tickSeconds.insert(QDateTime::currentMSecsSinceEpoch() / 1000);
        QElapsedTimer t;
        t.start();
        window.loop.Timer1Timer();
        ticks << t.nsecsElapsed() / 1e6;
    });

    const qint64 from = QDateTime::currentMSecsSinceEpoch() / 1000 + 1;
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const qint64 to = QDateTime::currentMSecsSinceEpoch() / 1000 - 1;

    int skipped = 0;
    for (qint64 s = from; s <= to; ++s)
        if (!tickSeconds.contains(s))
            ++skipped;
    std::sort(ticks.begin(), ticks.end());
    const double median = ticks.isEmpty() ? 0 : ticks.at(ticks.size() / 2);
    const double worst = ticks.isEmpty() ? 0 : ticks.last();
    const double p99 = ticks.isEmpty() ? 0 : ticks.at(std::min<qsizetype>(ticks.size() - 1, ticks.size() * 99 / 100));
    int over50 = 0;
    for (double t : ticks)
        over50 += t >= 50.0 ? 1 : 0;
    Query q(&window.loop.ADOConnection1);
    OpenQuery(q, QStringLiteral("select count(*) as n from tbunyi where ismati"));

    std::printf("rows in today's list:   %d (%d listed at start-up)\n", rows, listed);
    std::printf("start-up:               %.1f ms\n", startupMs);
    std::printf("ring ticks:             %lld (rings done: %d)\n", static_cast<long long>(ticks.size()),
                q.asInt(QStringLiteral("n")));
    std::printf("tick median:            %.2f ms\n", median);
    std::printf("tick 99th percentile:   %.2f ms\n", p99);
    std::printf("tick worst:             %.2f ms (ticks of 50 ms or more: %d)\n", worst, over50);
    std::printf("clock seconds:          %lld, without a tick: %d\n", static_cast<long long>(to - from + 1), skipped);
    return 0;
}
