// Measures the bell runner's ring tick on a ring list of 5,000 rows of today,
// every tick deciding a ring (the heaviest tick there is), with the runner's
// window, its grid and its live one-second timer, for a given time:
//
//   build/bench/sondrel-bench [seconds=125] [rows=5000]
//
// Prints the start-up time, the median and worst tick, and how many clock
// seconds passed without a tick.
#include "dbconnection.h"
#include "dbquery.h"
#include "schema.h"
#include "timetext.h"
#include "usondrel.h"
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
    const quint32 rate = 8000, frames = 800;
    QByteArray b;
    auto u32 = [&](quint32 v) { char c[4]; qToLittleEndian(v, c); b.append(c, 4); };
    auto u16 = [&](quint16 v) { char c[2]; qToLittleEndian(v, c); b.append(c, 2); };
    b.append("RIFF"); u32(36 + frames * 2); b.append("WAVE");
    b.append("fmt "); u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    b.append("data"); u32(frames * 2); b.append(QByteArray(frames * 2, '\0'));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(b);
}

void makeDatabase(const QString &programDir, int rows, QTime first)
{
    QDir().mkpath(programDir + QStringLiteral("/DBFile"));
    Connection conn;
    conn.create(programDir + QStringLiteral("/DBFile/DBVelmor2010.mdb"), DatabasePassword());
    CreateSchema(conn);
    InsertDeliveredRows(conn, {QStringLiteral("admin"), QStringLiteral("admin")});
    const QString bell = programDir + QStringLiteral("/bell.wav");
    writeBell(bell);
    WriteTransaction tx(conn);
    Query q(&conn);
    ExecQuery(q, QStringLiteral("insert into tmkategori (Kode, Kategori) values (1, 'Reguler')"));
    ExecQuery(q, QStringLiteral("insert into tsetaktif (kode, kodekategori) values (1, 1)"));
    ExecQuery(q, QStringLiteral("insert into tmjam (kode, jamke, Bunyi) values (1, 'Jam 1', ?)"), {bell});
    OpenQuery(q, QStringLiteral("select Kode from tmhari where hari=?"), {LongDayName(QDate::currentDate())});
    const int hari = q.asInt(QStringLiteral("Kode"));
    // One ring a second from `first` on, the rest of the list still to come.
    for (int i = 0; i < rows; ++i) {
        const QTime t = first.addSecs(std::min(i, first.secsTo(QTime(23, 59, 59))));
        ExecQuery(q, QStringLiteral("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values (?, 1, ?, 1, ?)"),
                  {i + 1, hari, ClockText(t)});
    }
    tx.commit();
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
