// The onset benchmark's cases on a sound server of its own; the rule is in
// onsetcases.h.
#include "onsetcases.h"

#include "bellgaps.h"
#include "benchload.h"
#include "faketime.h"
#include "heardbells.h"
#include "ownserver.h"
#include "soundrecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Steady, Suspend, Restart and Late go through runServerCase; ClockAhead and ClockBack go through
// runClockCase, as RunOnsetCase picks at its end.
enum class Case { Steady, Suspend, Restart, Late, ClockAhead, ClockBack };

// One row of kCases: the name --case must match exactly, the case it runs, the ring count used
// when none is given, and the inclusive range least..most that RunOnsetCase checks a given count
// against.
struct CaseKind
{
    const char *name;
    Case what;
    int rings, least, most;   // rings unless told, and how many it takes
};
// An event needs bells far enough after it to be judged; the clock cases'
// later rings lie at fixed seconds after the tenth.
constexpr CaseKind kCases[] = {
    {"steady", Case::Steady, 24, 2, 600},         {"suspend", Case::Suspend, 14, 10, 600},
    {"restart", Case::Restart, 14, 10, 600},      {"late", Case::Late, 12, 6, 600},
    {"clockahead", Case::ClockAhead, 10, 6, 10}, {"clockback", Case::ClockBack, 10, 6, 10},
};

// The length each timetabled tone is given, and the length a heard bell must have, within 10 ms,
// for printGroup to count it whole.
constexpr double kBellSeconds = 0.3;
// Seconds the runner's fake clock is moved, ahead or back; RunOnsetCase also adds it to the
// midnight margin for the clock cases.
constexpr int kClockStep = 30;
constexpr int kLaterRings = 5;        // set ahead: rings at kLaterSecond on, on the runner's clock
// The later rings sit at 40, 41, … seconds on the runner's clock; set ahead by 30 s, they are due
// at 10, 11, … s on the true clock, just after the tenth ring at 9 s, which is why the clock cases
// take at most 10 rings.
constexpr int kLaterSecond = 40;

// The parsed command line; rings stays 0 when no count was given and is then replaced by the
// case's own.
struct Options
{
    CaseKind kind;
    ServerKind server = ServerKind::PulseAudio;
    int rings = 0;
};

// Sleeps until a wall-clock instant given in microseconds since the epoch; an instant already past
// returns at once.
void sleepUntilUs(qint64 wallUs)
{
    std::this_thread::sleep_until(std::chrono::system_clock::time_point(std::chrono::microseconds(wallUs)));
}
// Realtime clock in microseconds, the same scale as the `first` and event times below.
qint64 nowUs() { return ClockUs(CLOCK_REALTIME); }

// stdout is flushed first so figures already printed come out before the message; 2 is the
// no-figures exit code, as in usage.
int setupFailed(const char *why)
{
    std::fflush(stdout);
    std::fprintf(stderr, "setup failed, no figures: %s\n", why);
    return 2;
}

// Polls done about every 100 ms while QTest::qWait lets events run; done is checked before each
// timeout check, so a condition met on the last poll still counts.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QTest::qWait(100);
    }
    return true;
}

// "Server Name" and "Server Version" as the server itself gives them.
QString serverName(const QString &address)
{
    // The prefix lengths are 13 for "Server Name: " and 16 for "Server Version: "; a missing
    // version line leaves the version empty.
    QString info, name, version;
    Pactl(address, {QStringLiteral("info")}, &info);
    for (const QString &line : info.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Server Name: ")))
            name = line.mid(13);
        else if (line.startsWith(QLatin1String("Server Version: ")))
            version = line.mid(16);
    }
    return name.isEmpty() ? QStringLiteral("(pactl info gave no name)") : name + QStringLiteral(", version ") + version;
}

// A recording as the bells are looked for in it.
struct Recording
{
    // Only the left channel is kept; one Recording is built per MonitorTimeline so that several
    // groups are heard from the same samples.
    QVector<float> left;
    SampleTimeline timeline;
    QString describe;
    explicit Recording(const MonitorTimeline &rec)
        : left(rec.left()), timeline(rec.timeline()), describe(timeline.describe())
    {
    }
};

// Bells of one kind (all to be heard, none to be heard, or only shown), each
// with its number in the timetable.
struct Group
{
    QString title;
    // One-based ring numbers, in step with due, used only for printing.
    QVector<int> numbers;
    QVector<DueBell> due;
};

// Prints the group; false when a bell of it that must sound was missing,
// heard more than once or not whole, or one that must not sound did.
bool printGroup(const Group &g, const Recording &rec)
{
    // The group's kind comes from its first bell alone, so each group must hold bells of one kind.
    if (g.due.isEmpty())
        return true;
    // One HeardBell per due bell, in the same order, so heard[i] answers due[i].
    const QVector<HeardBell> heard = HearBells(rec.left, rec.timeline, g.due);
    const int rate = rec.timeline.rate();
    const bool judged = g.due.first().checked && g.due.first().mustSound;
    const bool forbidden = !g.due.first().mustSound;
    int good = 0, sounded = 0;
    std::vector<double> onsets;
    QStringList each;
    for (qsizetype i = 0; i < g.due.size(); ++i) {
        const HeardBell &h = heard[i];
        QString text = QStringLiteral("%1: ").arg(g.numbers[i]);
        // A bell never heard shows as "-" and adds nothing to the onsets.
        if (h.sounds == 0) {
            each << text + QStringLiteral("-");
            continue;
        }
        ++sounded;
        onsets.push_back(h.lateMs);
        double longestGapMs = 0;
        // Gaps are looked for from the bell's first loud sample to one past its last, at the 0.05
        // threshold.
        const int gaps = GapsInside(rec.left.constData(), rec.left.size(), rate, qsizetype(h.at * rate),
                                    qsizetype((h.at + h.seconds) * rate) + 1, 0.05f, &longestGapMs);
        // For example, 0.305 s with no gap is whole; 0.28 s, or any gap, is not.
        const bool whole = std::fabs(h.seconds - kBellSeconds) <= 0.01 && gaps == 0;
        // A good bell is heard exactly once and whole; one heard twice is counted as sounded but
        // never as good.
        if (h.sounds == 1 && whole)
            ++good;
        text += QString::number(h.lateMs, 'f', 1);
        if (h.sounds > 1)
            text += QStringLiteral(" (heard %1 times)").arg(h.sounds);
        if (!whole)
            text += QStringLiteral(" (%1 s, %2 gaps, longest %3 ms)")
                        .arg(h.seconds, 0, 'f', 3).arg(gaps).arg(longestGapMs, 0, 'f', 1);
        each << text;
    }
    const int n = int(g.due.size());
    if (forbidden)
        std::printf("%s: %s\n", qPrintable(g.title),
                    sounded ? qPrintable(QStringLiteral("%1 of %2 sounded").arg(sounded).arg(n)) : "none sounded");
    else if (judged)
        std::printf("%s: %d of %d heard once and whole\n", qPrintable(g.title), good, n);
    else
        std::printf("%s (not judged): %d of %d heard\n", qPrintable(g.title), sounded, n);
    if (!onsets.empty() && !forbidden) {
        // With an even count the upper of the two middle values is taken: four onsets give index
        // 2.
        std::sort(onsets.begin(), onsets.end());
        std::printf("  onset median %.1f ms, worst %.1f ms, earliest %.1f ms after the second\n",
                    onsets[onsets.size() / 2], onsets.back(), onsets.front());
    }
    std::printf("  each bell (ms): %s\n", qPrintable(each.join(QStringLiteral(", "))));
    // A forbidden group passes only when nothing sounded; a judged one only when every bell is
    // good; one only shown always passes.
    if (forbidden)
        return sounded == 0;
    return !judged || good == n;
}

void printHead(const Options &o, const BenchLoad &load, const QString &server, const QByteArray &loadBefore,
               const QString &event, const MonitorTimeline &rec)
{
    std::printf("case:      %s, %d rings a second apart\n", o.kind.name, o.rings);
    std::printf("server:    %s, of the benchmark's own (%s)\n", ServerName(o.server), qPrintable(server));
    // The "after" load average is read when the heading is printed, which both callers do after
    // load.stop().
    std::printf("load:      %s; load average %s before, %s after\n", load.describe(), loadBefore.constData(),
                BenchLoad::average().constData());
    std::printf("event:     %s\n", qPrintable(event));
    std::printf("recorder:  %s above the load\n", rec.raised() ? "raised" : "not raised");
}

QString secondsAfter(qint64 us, qint64 first)
{
    // For example, us = first + 3 512 000 gives "3.51 s".
    return QStringLiteral("%1 s").arg(double(us - first) / 1e6, 0, 'f', 2);
}

// The sink suspended, the server restarted or started late, or nothing.
int runServerCase(const Options &o, BenchLoad &load, const QByteArray &loadBefore)
{
    const Case what = o.kind.what;
    const int rings = o.rings;
    const std::unique_ptr<OwnSoundServer> server = MakeOwnServer(o.server);
    // The returned value is kept to the end of the function.
    const auto restore = UseServer(*server);
    QString name;
    // For Late the server is not started here but inside the switch, where its name is read as
    // well.
    if (what != Case::Late) {
        if (!StartAtUsualFormat(*server, o.server))
            return setupFailed("the sound server did not start");
        name = serverName(server->address());
    }

    Runners r;
    QVector<double> pitch;
    QVector<int> second;
    for (int i = 0; i < rings; ++i) {
        // Pitches cycle through twelve ladder steps; ring i is timetabled at second i after the
        // first.
        pitch << LadderPitch(i % 12);
        second << i;
    }
    const QDate day = TimetableTones(r, second, pitch, kBellSeconds);

    auto rec = std::make_unique<MonitorTimeline>();
    // For Late the monitor can only start after the server answers, inside the switch.
    if (what != Case::Late && !rec->start(QStringLiteral("rs"), server->address()))
        return setupFailed("the monitor did not record");
    HeldDatabase hold(r.tt.db.path());
    QProcess &sondrel = r.start();
    if (what != Case::Late && !WaitForStream(sondrel.processId()))
        return setupFailed("the runner's sound stream did not start");
    // The late server comes while the rings' seconds draw near: the runner
    // has had its day read long before.
    const QTime firstAt = hold.moveRingsToNow(what == Case::Late ? 8 : kRingLead);
    // The hold is released only after the rings are moved, so the runner reads the moved times;
    // then every ring must be listed before the clock is trusted.
    hold.release();
    if (!waitFor([&] { return ListedRings(r.tt) == rings; }, 30000))
        return setupFailed("the runner did not list its rings within 30 s");
    // Wall time of the first ring in microseconds; ring i is due at first + i s.
    const qint64 first = QDateTime(day, firstAt).toMSecsSinceEpoch() * 1000;

    // When the event began and when it was over: the bells that ended
    // before it began and those due a moment after it are judged.
    qint64 eventBegan = first, eventAt = first;
    // Left at `first`, both event times put every bell of Steady into the after group.
    QString event = QStringLiteral("none");
    std::unique_ptr<MonitorTimeline> before;
    switch (what) {
    case Case::Suspend:
        // At 3.5 s ring 4 (at 3 s) has ended and ring 5 (at 4 s) is still ahead; the sink is
        // resumed at 6.5 s.
        sleepUntilUs(first + 3500000);
        eventBegan = nowUs();
        if (!SuspendSink(server->address(), QStringLiteral("rs"), true))
            return setupFailed("the sink was not suspended");
        sleepUntilUs(first + 6500000);
        if (!SuspendSink(server->address(), QStringLiteral("rs"), false))
            return setupFailed("the sink was not resumed");
        eventAt = nowUs();
        // The recording up to the event is kept as `before`; a fresh monitor records what follows.
        rec->stop();
        before = std::move(rec);
        rec = std::make_unique<MonitorTimeline>();
        if (!rec->start(QStringLiteral("rs"), server->address()))
            return setupFailed("the monitor did not record after the resume");
        event = QStringLiteral("sink suspended at %1, resumed at %2")
                    .arg(secondsAfter(eventBegan, first), secondsAfter(eventAt, first));
        break;
    case Case::Restart:
        // The server is stopped and started again at once; eventAt is when it answers again.
        sleepUntilUs(first + 3500000);
        eventBegan = nowUs();
        server->stop();
        rec->stop();
        before = std::move(rec);
        if (!StartAtUsualFormat(*server, o.server))
            return setupFailed("the sound server did not start again");
        eventAt = nowUs();
        rec = std::make_unique<MonitorTimeline>();
        if (!rec->start(QStringLiteral("rs"), server->address()))
            return setupFailed("the monitor did not record after the restart");
        event = QStringLiteral("server killed at %1, answering again at %2")
                    .arg(secondsAfter(eventBegan, first), secondsAfter(eventAt, first));
        break;
    case Case::Late:
        // The server comes 3 s before the first ring; eventBegan 0 means no bell can end before
        // the event, and with no `before` the earlier group is never printed.
        sleepUntilUs(first - 3000000);
        eventBegan = 0;
        if (!StartAtUsualFormat(*server, o.server))
            return setupFailed("the sound server did not start");
        eventAt = nowUs();
        name = serverName(server->address());
        if (!rec->start(QStringLiteral("rs"), server->address()))
            return setupFailed("the monitor did not record");
        event = QStringLiteral("runner started with no server; the server answering at %1")
                    .arg(secondsAfter(eventAt, first));
        break;
    default:
        break;
    }
    const qint64 last = first + qint64(rings - 1) * 1000000;
    // Waits until the recording covers 0.6 s past the last ring's second, giving up after 30 s of
    // wall time.
    if (!rec->waitUntilMade(last + 600000, 30000))
        return setupFailed("the recording did not reach the last bell");
    rec->stop();
    load.stop();

    // Grace after the event before bells are judged: 0 for Steady, 1.5 s on PipeWire, 1.0 s for
    // Suspend on PulseAudio, 2.0 s otherwise. For example, a resume at 6.5 s puts rings from 8 s
    // (number 9) in the after group.
    const double afterS = what == Case::Steady ? 0.0
        : o.server == ServerKind::PipeWire    ? 1.5
        : what == Case::Suspend               ? 1.0
                                              : 2.0;
    Group after{what == Case::Steady ? QStringLiteral("bells")
                                     : QStringLiteral("bells due %1 s or more after the event").arg(afterS, 0, 'f', 1),
                {}, {}};
    Group earlier{QStringLiteral("bells that ended before the event"), {}, {}};
    Group between{QStringLiteral("bells during and just after the event"), {}, {}};
    for (int i = 0; i < rings; ++i) {
        const qint64 at = first + qint64(i) * 1000000;
        // With the sink suspended at about 3.5 s, the ring at 3 s ends at 3.3 s and falls in
        // earlier; the ring at 4 s falls in between.
        Group &g = at >= eventAt + qint64(afterS * 1e6)              ? after
                 : at + qint64(kBellSeconds * 1e6) < eventBegan       ? earlier
                                                                      : between;
        g.numbers << i + 1;
        // The last field is false only for the between group, which printGroup then shows without
        // judging.
        g.due << DueBell{pitch[i], at, true, &g != &between};
    }

    printHead(o, load, name, loadBefore, event, *rec);
    const Recording heard(*rec);
    // Only the after and earlier groups decide the exit code; between is printed for reference.
    bool good = printGroup(after, heard);
    if (before) {
        const Recording heardBefore(*before);
        // printGroup comes first in the && so the group is printed even when good is already
        // false.
        good = printGroup(earlier, heardBefore) && good;
        // Bells during and after the event are looked for in the recording made after it.
        printGroup(between, heard);
        std::printf("recording before the event: %s\n", qPrintable(heardBefore.describe));
        std::printf("recording after the event:  %s\n", qPrintable(heard.describe));
    } else {
        printGroup(between, heard);
        std::printf("recording: %s\n", qPrintable(heard.describe));
    }
    return good ? 0 : 1;
}

// The runner's own clock set ahead or back half-way through the fifth ring.
int runClockCase(const Options &o, BenchLoad &load, const QByteArray &loadBefore)
{
    // Positive moves the runner's clock ahead, negative moves it back.
    const int step = o.kind.what == Case::ClockAhead ? kClockStep : -kClockStep;
    const QString preload = FakeTimeLibrary();
    if (preload.isEmpty())
        return setupFailed("libfaketime is not installed");
    OwnServer server;
    const auto restore = UseServer(server);
    if (!StartAtUsualFormat(server, ServerKind::PulseAudio))
        return setupFailed("the sound server did not start");
    const QString name = serverName(server.address());

    const int rings = o.rings;
    // The later rings exist only when the clock is set ahead.
    const int later = step > 0 ? kLaterRings : 0;
    Runners r;
    QVector<double> pitch;
    QVector<int> second;
    for (int i = 0; i < rings + later; ++i) {
        pitch << LadderPitch(i);
        // With 10 rings: seconds 0..9, then 40..44 for the later rings.
        second << (i < rings ? i : kLaterSecond + i - rings);
    }
    const QDate day = TimetableTones(r, second, pitch, kBellSeconds);

    QTemporaryDir dir;
    const QString offsetFile = dir.filePath(QStringLiteral("offset"));
    // The runner starts on the true clock; the offset is changed only at 4.5 s.
    if (!SetFakeOffset(offsetFile, 0))
        return setupFailed("the clock's offset file could not be written");
    MonitorTimeline rec;
    if (!rec.start(QStringLiteral("rs"), server.address()))
        return setupFailed("the monitor did not record");
    HeldDatabase hold(r.tt.db.path());
    // The runner runs under libfaketime, which reads its offset from this file.
    QProcess &sondrel = r.start(FakeTimeEnvironment(preload, offsetFile));
    if (!WaitForStream(sondrel.processId()))
        return setupFailed("the runner's sound stream did not start");
    const QTime firstAt = hold.moveRingsToNow(kRingLead);
    hold.release();
    if (!waitFor([&] { return ListedRings(r.tt) == rings + later; }, 30000))
        return setupFailed("the runner did not list its rings within 30 s");
    const qint64 first = QDateTime(day, firstAt).toMSecsSinceEpoch() * 1000;

    // 4.5 s is half-way through the fifth ring's second: ring 5 rang at 4 s and ended at 4.3 s,
    // and ring 6 is due at 5 s.
    sleepUntilUs(first + 4500000);
    if (!SetFakeOffset(offsetFile, step))
        return setupFailed("the clock's offset file could not be written");
    const qint64 setAt = nowUs();

    // On the true clock: the first five on their seconds; the others of the
    // first rings not then (the sixth was given ahead before the setting).
    // Set ahead, the later rings on their seconds by the new clock; set
    // back, the others when the new clock comes round to them.
    Group earlier{QStringLiteral("bells before the setting"), {}, {}};
    Group forbidden{QStringLiteral("bells that must not sound at their first second"), {}, {}};
    Group after{QStringLiteral("bells due by the new clock"), {}, {}};
    for (int i = 0; i < rings + later; ++i) {
        const qint64 at = first + qint64(second[i]) * 1000000;
        // Rings 1..5 are on their true seconds; rings 6..rings must not sound at theirs.
        if (i < 5) {
            earlier.numbers << i + 1;
            earlier.due << DueBell{pitch[i], at};
        } else if (i < rings) {
            forbidden.numbers << i + 1;
            forbidden.due << DueBell{pitch[i], at, false};
        }
        // After the setting, bells are due at their runner-clock second minus the step: set back
        // 30 s, ring 6 (5 s) comes at 35 s true; set ahead, a later ring at 40 s comes at 10 s.
        if (i >= rings || (i >= 5 && step < 0)) {
            after.numbers << i + 1;
            after.due << DueBell{pitch[i], at - qint64(step) * 1000000};
        }
    }
    // The latest bell due by the new clock decides how long the recording must run, up to 60 s of
    // waiting.
    qint64 last = 0;
    for (const DueBell &b : std::as_const(after.due))
        last = std::max(last, b.dueWallUs);
    if (!rec.waitUntilMade(last + 600000, 60000))
        return setupFailed("the recording did not reach the last bell");
    rec.stop();
    load.stop();

    const QString event = QStringLiteral("the runner's clock set %1%2 s at %3")
                              .arg(step > 0 ? "+" : "-").arg(std::abs(step)).arg(secondsAfter(setAt, first));
    printHead(o, load, name, loadBefore, event, rec);
    const Recording heard(rec);
    bool good = printGroup(after, heard);
    // Only the after and earlier groups decide the exit code; the forbidden group is printed.
    good = printGroup(earlier, heard) && good;
    printGroup(forbidden, heard);
    std::printf("recording: %s\n", qPrintable(heard.describe));
    return good ? 0 : 1;
}

int usage(const char *why)
{
    // Prints the reason and then the accepted form; 2 is the no-figures exit code.
    std::fprintf(stderr,
                 "%s\nusage: sondrel-onset --case steady|suspend|restart|late|clockahead|clockback "
                 "[--server pulseaudio|pipewire] [rings=N] [--busy|--heavier]\n",
                 why);
    return 2;
}

} // namespace

int RunOnsetCase(const QStringList &arguments)
{
    QStringList args = arguments;
    // --busy and --heavier are taken out of the arguments before the rest are parsed.
    BenchLoad load(BenchLoad::take(args));
    // A placeholder until the case name is found below.
    Options o{kCases[0]};
    QString caseName;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // --case and --server consume the next argument; a trailing one with no value falls
        // through to "what is --case?".
        if ((a == QLatin1String("--case") || a == QLatin1String("--server")) && i + 1 < args.size()) {
            const QString value = args[++i];
            if (a == QLatin1String("--case"))
                caseName = value;
            else if (value == QLatin1String("pulseaudio") || value == QLatin1String("pipewire"))
                o.server = value == QLatin1String("pulseaudio") ? ServerKind::PulseAudio : ServerKind::PipeWire;
            else
                return usage("the server is pulseaudio or pipewire");
        } else if (a.startsWith(QLatin1String("rings=")) || a.toInt() > 0) {
            // Both "rings=12" and a bare "12" give 12; "rings=0" leaves 0, so the case's own count
            // applies.
            o.rings = a.section(QLatin1Char('='), -1).toInt();
        } else {
            return usage(qPrintable(QStringLiteral("what is %1?").arg(a)));
        }
    }
    // An exact match; with no --case the empty name matches nothing and is refused.
    const auto kind = std::find_if(std::begin(kCases), std::end(kCases),
                                   [&](const CaseKind &k) { return caseName == QLatin1String(k.name); });
    if (kind == std::end(kCases))
        return usage("no such case");
    o.kind = *kind;
    if (o.rings == 0)
        o.rings = o.kind.rings;
    // For example, clockahead with 12 rings is refused, since it takes 6 to 10.
    if (o.rings < o.kind.least || o.rings > o.kind.most)
        return usage(qPrintable(
            QStringLiteral("the case %1 takes %2 to %3 rings").arg(caseName).arg(o.kind.least).arg(o.kind.most)));
    const bool clock = o.kind.what == Case::ClockAhead || o.kind.what == Case::ClockBack;
    if (clock && o.server != ServerKind::PulseAudio)
        return usage("the clock cases run on PulseAudio only");
    if (const QStringList missing = MissingPrograms(o.server); !missing.isEmpty())
        return setupFailed(qPrintable(QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "))));
    // The margin is the rings plus 70 s for the clock cases (later second plus the step), plus 20
    // s otherwise.
    if (RungBells::nearMidnight(o.rings + (clock ? kLaterSecond + kClockStep : 20)))
        return setupFailed("too close to midnight for rings a few minutes ahead");
    // The Sondrel the build made, unless another program folder is named.
    if (qEnvironmentVariableIsEmpty("VELMOR_PROGRAM_DIR"))
        qputenv("VELMOR_PROGRAM_DIR", SONDREL_PROGRAM_DIR);

    // Read before the load starts, for the heading's before figure.
    const QByteArray loadBefore = BenchLoad::average();
    if (!load.start())
        return setupFailed("stress-ng did not start");
    const int code = clock ? runClockCase(o, load, loadBefore) : runServerCase(o, load, loadBefore);
    // Flushed so the figures are out before the code is returned.
    std::fflush(stdout);
    return code;
}
