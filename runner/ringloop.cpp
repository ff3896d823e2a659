#include "ringloop.h"
#include "apppaths.h"
#include "messages.h"
#include "timetext.h"
#include "waveplayer.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <utility>

const QString RingLoop::kNoRing = QStringLiteral("00:00:00");

namespace {

const QString kDatabase = QStringLiteral("dbfile/DBVelmor2010.mdb");
// How long one try of start-up waits for another program's lock: the clock
// goes on meanwhile, and the next clock tick tries again.
constexpr int kStartBusyMs = 200;

// The grid's columns, as tbunyi has them.
const QStringList kListColumns = {QStringLiteral("kodeurut"), QStringLiteral("kategori"), QStringLiteral("hari"),
                                  QStringLiteral("jamke"),    QStringLiteral("jam"),      QStringLiteral("bunyi"),
                                  QStringLiteral("tgl"),      QStringLiteral("ismati")};

QVector<QVariant> gridRow(const Ring &r)
{
    auto text = [](const QString &s) { return s.isNull() ? QVariant() : QVariant(s); };
    return {qlonglong(r.number), text(r.kategori), text(r.hari), text(r.jamke), text(r.jam), text(r.bunyi),
            r.day.toString(QStringLiteral("yyyy-MM-dd 00:00:00")), qlonglong(r.done ? 1 : 0)};
}

} // namespace

RingLoop::RingLoop(WavePlayer *player, Clock clock, QObject *parent)
    : QObject(parent),
      ADOQuery1(&ADOConnection1),
      ADOQuery2(&ADOConnection1),
      ADOQuery4(&ADOConnection1),
      Timer1(!clock),
      Timer2(!clock),
      m_player(player),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })),
      m_betweenRows([] { QCoreApplication::processEvents(); })
{
    // Timers that do not tick by themselves: a clock was given.
    if (!Timer1.isLive())
        m_steady = [this] { return m_clock().toMSecsSinceEpoch() * 1000; };
    else
        m_steady = [] {
            timespec ts{};
            ::clock_gettime(CLOCK_MONOTONIC, &ts);
            return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
        };
    connect(&Timer1, &SecondTimer::timeout, this, &RingLoop::Timer1Timer);
    connect(&Timer2, &SecondTimer::timeout, this, &RingLoop::Timer2Timer);
}

QString RingLoop::DatabaseIn(const QString &programDir)
{
    return ResolveNoCase(programDir, kDatabase);
}

QString RingLoop::databasePath() const
{
    return DatabaseIn(m_programDir.isEmpty() ? ProgramDir() : m_programDir);
}

void RingLoop::setClock(const QDateTime &now)
{
    m_clockText = ClockText(now.time());
    emit boxesChanged();
}

void RingLoop::clearPending()
{
    m_pending = false;
    m_ringText = kNoRing;
    emit boxesChanged();
}

void RingLoop::report(const QString &text)
{
    ShowError(text);
}

bool RingLoop::readTickTime()
{
    // Read between two readings of the steady clock, the closest pair of a
    // few: this thread held up between them must not look like the clock
    // being set.
    qint64 bestSpan = -1;
    for (int i = 0; i < 3 && bestSpan != 0; ++i) {
        const qint64 before = m_steady();
        const QDateTime wall = m_clock();
        const qint64 after = m_steady();
        if (bestSpan < 0 || after - before < bestSpan) {
            bestSpan = after - before;
            m_tickTime = wall;
            m_tickSteady = before + (after - before) / 2;
        }
    }
    const qint64 wallLessSteady = m_tickTime.toMSecsSinceEpoch() * 1000 - m_tickSteady;
    const bool set = m_wallLessSteady && std::llabs(wallLessSteady - *m_wallLessSteady) > kClockSetUs;
    m_wallLessSteady = wallLessSteady;
    return set;
}

void RingLoop::FormShow()
{
    readTickTime();
    setClock(m_tickTime);
    StartUp();
}

bool RingLoop::StartUp()
{
    const int busyMs = ADOConnection1.busyTimeout();
    ADOConnection1.setBusyTimeout(kStartBusyMs);
    try {
        if (!ADOConnection1.isOpen())
            OpenDatabase();
        if (!std::exchange(m_narrowed, true))
            emit narrow();
        ReadActiveCategory();
        ReadTodaysTimetable();
    } catch (const DbBusyError &) {
        // A transfer, a backup copy or a stalled share holds the file: that
        // is no broken database, and a school whose runner starts in such a
        // moment must still have its bells today.
        ADOConnection1.setBusyTimeout(busyMs);
        if (!std::exchange(m_waitingForFile, true)) {
            // The window opens small and centred, as on any start that
            // reaches its database.
            if (!std::exchange(m_narrowed, true))
                emit narrow();
            Timer1.setEnabled(false);
            Timer2.setEnabled(true);
            clearPending();
        }
        return false;
    } catch (const std::exception &e) {
        // Without a database every ring tick would fail: run the clock only
        // and say so once.
        ADOConnection1.setBusyTimeout(busyMs);
        m_waitingForFile = false;
        RunClockOnly();
        const auto *app = dynamic_cast<const AppError *>(&e);
        report(app ? app->text() : QString::fromLocal8Bit(e.what()));
        return true;
    }
    ADOConnection1.setBusyTimeout(busyMs);
    m_waitingForFile = false;
    BuildTodaysList();
    if (m_rings.empty()) {
        RunClockOnly();
    } else {
        Timer2.setEnabled(false);
        Timer1.setEnabled(true);
        LoadPending();
        prepareNext();
    }
    ShowToday(Grid::All);
    return true;
}

void RingLoop::OpenDatabase()
{
    ADOConnection1.close();
    ADOConnection1.setConnectionString(BuildConnectionString(databasePath()));
    ADOConnection1.open();
}

void RingLoop::ReadActiveCategory()
{
    OpenQuery(ADOQuery1, QStringLiteral("select * from QRsetaktif where kode=1"));
    m_category = ADOQuery1.recordCount() > 0 ? ADOQuery1.text(QStringLiteral("kategori")) : QString();
    emit boxesChanged();
}

void RingLoop::ReadTodaysTimetable()
{
    // The list the runner keeps must be writable to the file: a database
    // without it is a broken one.
    OpenQuery(ADOQuery4, QStringLiteral("select * from tbunyi limit 0"));
    OpenQuery(ADOQuery2, QStringLiteral("select * from QRSetJam where Kategori=?and hari=?"),
              {m_category, LongDayName(m_tickTime.date())});
}

void RingLoop::BuildTodaysList()
{
    m_rings.clear();
    const int n = ADOQuery2.recordCount();
    m_rings.reserve(size_t(n));
    const auto field = [this](const char *name) { return ADOQuery2.value(QLatin1String(name)).toString(); };
    ADOQuery2.first();
    for (int i = 1; i <= n; ++i) {
        Ring r;
        r.number = i;
        r.kategori = field("kategori");
        r.hari = field("hari");
        r.jamke = field("jamke");
        r.jam = field("jam");
        r.bunyi = field("bunyi");
        r.day = m_tickTime.date();
        m_rings.push_back(std::move(r));
        ADOQuery2.next();
    }
    ++m_listVersion;
    // The file gets the new list behind; the rings sound from this one.
    m_writer.rebuild(ADOConnection1.connectionString(), m_rings);
}

void RingLoop::RunClockOnly()
{
    Timer1.setEnabled(false);
    Timer2.setEnabled(true);
    clearPending();
}

void RingLoop::LoadPending()
{
    const QDate today = m_tickTime.date();
    const auto ring = std::find_if(m_rings.begin(), m_rings.end(),
                                   [&](const Ring &r) { return r.day == today && !r.done; });
    if (ring == m_rings.end()) {
        clearPending();
        return;
    }
    m_pending = true;
    m_pendingDay = today;
    m_ringText = ring->jam;
    m_ringNumber = QString::number(ring->number);
    m_ringSound = ring->bunyi;
    emit boxesChanged();
}

Ring *RingLoop::pendingRing()
{
    bool ok = false;
    const int number = m_ringNumber.toInt(&ok);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(m_ringNumber));
    const auto ring = std::find_if(m_rings.begin(), m_rings.end(), [&](const Ring &r) {
        return r.number == number && r.day == m_pendingDay;
    });
    return ring == m_rings.end() ? nullptr : &*ring;
}

void RingLoop::MarkRingDone()
{
    Ring *ring = pendingRing();
    if (!ring)
        return;
    ring->done = true;
    ++m_listVersion;
    m_writer.markDone(ring->number);
}

void RingLoop::ShowToday(Grid which)
{
    const GridKey key{which, m_tickTime.date(), m_listVersion};
    if (m_gridShows != key) {
        QVector<QVector<QVariant>> rows;
        for (const Ring &r : m_rings)
            if (r.day == key.day && (which == Grid::All || !r.done))
                rows << gridRow(r);
        ADOQuery4.openRows(kListColumns, std::move(rows));
        m_gridShows = key;
    }
    ADOQuery4.first();
}

void RingLoop::reportWriteFailure()
{
    const ListWriter::Failure f = m_writer.failure();
    if (f.text.isEmpty() || f.streak == m_shownWriteStreak)
        return;
    // Marked before the box opens: the ticks that run while it is open must
    // not open another.
    m_shownWriteStreak = f.streak;
    report(f.text);
}

QString RingLoop::soundRing(const Ring &ring)
{
    try {
        m_player->LoadFromFile(ring.bunyi);
        m_player->Play();
    } catch (const AppError &e) {
        // The ring's file cannot be played: said once, and the ring is done
        // now, so a ring in the next second is decided in its own tick.
        return e.text();
    }
    return {};
}

void RingLoop::Timer1Timer()
{
    const bool clockSet = readTickTime();
    QString failure;
    TickReport found;
    try {
        setClock(m_tickTime);
        if (clockSet)
            clockWasSet();
        decidePending(found);
        LoadPending();
        ShowToday(Grid::Pending);
        prepareNext();
    } catch (const AppError &e) {
        failure = e.text();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    reportTick(found, failure);
}

void RingLoop::clockWasSet()
{
    // The output takes a bell back itself the moment it sees the clock set,
    // which may be before the bell's moment came and this tick after it.
    if (m_prepared && (m_tickSteady < m_prepared->steadyAt || m_player->TakenBack())) {
        m_player->Withdraw();
        m_prepared.reset();
    }
}

void RingLoop::decidePending(TickReport &report)
{
    const QDate today = m_tickTime.date();
    const QTime clock = StrToTime(m_clockText);
    // A ring handed to the player ahead began on its frame when its moment
    // came on the steady clock, also when this tick comes late, and also
    // when the wall clock was set back across it since.
    std::optional<Prepared> began;
    if (m_prepared && m_prepared->steadyAt <= m_tickSteady)
        began = std::exchange(m_prepared, std::nullopt);
    // After midnight the ring still pending is yesterday's: it is not
    // compared with today's clock (a ring at "00:00:00" would sound).
    if (!m_pending || m_pendingDay != today)
        return;
    Ring *ring = pendingRing();
    // The ring's time as the list holds it now: one the shift has just
    // moved rings at its new time, not at the one the box still shows.
    const QString jam = ring ? ring->jam : m_ringText;
    const auto at = TryParseTime(jam);
    if (ring && began && began->number == ring->number) {
        report.soundFailure = soundRing(*ring);
        MarkRingDone();
    } else if (!at) {
        // A time nobody can read would stop this ring and every ring
        // after it for good: report it once and set it aside.
        try {
            StrToTime(jam);
        } catch (const ConvertError &e) {
            report.badTime = e.text();
        }
        MarkRingDone();
    } else if (*at < clock) {
        MarkRingDone();
    } else if (*at == clock && ring) {
        report.soundFailure = soundRing(*ring);
        MarkRingDone();
    }
}

void RingLoop::reportTick(const TickReport &found, const QString &failure)
{
    // A failure that comes back every second is shown once, not in one more
    // box per second; a good tick re-arms it. Decided before any box opens:
    // the ticks that run while it is open must see it.
    bool showFailure = false;
    if (failure.isEmpty()) {
        m_lastTickFailure.clear();
    } else if (failure != m_lastTickFailure) {
        m_lastTickFailure = failure;
        showFailure = true;
    }
    if (!found.badTime.isEmpty())
        report(found.badTime);
    if (!found.soundFailure.isEmpty())
        report(found.soundFailure);
    if (showFailure)
        report(failure);
    reportWriteFailure();
}

qint64 RingLoop::momentUs(const QDate &day, const QTime &at) const
{
    return QDateTime(day, at).toMSecsSinceEpoch() * 1000;
}

void RingLoop::prepareNext()
{
    std::optional<Prepared> due;
    const QDate today = m_tickTime.date();
    const QTime second = QTime(m_tickTime.time().hour(), m_tickTime.time().minute(), m_tickTime.time().second());
    if (m_pending && m_pendingDay == today) {
        const Ring *ring = pendingRing();
        const auto at = ring ? TryParseTime(ring->jam) : std::nullopt;
        // The next second of the same day: a list never rings after its
        // midnight, and a time with a fraction never equals a second.
        if (at && at->msec() == 0 && second < QTime(23, 59, 59) && second.addSecs(1) == *at)
            due = Prepared{ring->number, today, *at, 0};
    }
    if (m_prepared && !(due && due->number == m_prepared->number && due->at == m_prepared->at)) {
        m_player->Withdraw();
        m_prepared.reset();
    }
    if (due && !m_prepared) {
        const qint64 moment = momentUs(due->day, due->at);
        due->steadyAt = m_tickSteady + (moment - m_tickTime.toMSecsSinceEpoch() * 1000);
        m_player->Prepare(pendingRing()->bunyi, moment);
        m_prepared = due;
    }
}

void RingLoop::reviewPrepared()
{
    if (!m_prepared)
        return;
    const auto ring = std::find_if(m_rings.begin(), m_rings.end(), [&](const Ring &r) {
        return r.number == m_prepared->number && r.day == m_prepared->day;
    });
    if (ring != m_rings.end() && TryParseTime(ring->jam) == m_prepared->at)
        return;
    // Taken back before its moment: once the moment has come it has begun,
    // and the tick of its second counts it as rung.
    if (m_steady() < m_prepared->steadyAt) {
        m_player->Withdraw();
        m_prepared.reset();
    }
}

void RingLoop::Timer2Timer()
{
    readTickTime();
    setClock(m_tickTime);
    if (m_waitingForFile)
        StartUp();
    reportWriteFailure();
}

void RingLoop::TimeShift(const QString &offsetText)
{
    if (m_shifting)
        return;
    m_shifting = true;
    QString failure;
    try {
        // By index: the ticks that run between rows mark rings done, and
        // nothing adds to or takes from the list once start-up built it.
        for (size_t i = 0; i < m_rings.size(); ++i) {
            Ring &r = m_rings[i];
            // A ring whose time is no time is reported by the tick and set
            // aside there; it has no time to move, and stopping at it would
            // leave every valid ring after it unshifted at each press.
            if (const auto ring = TryParseTime(r.jam)) {
                const QTime offset = StrToTime(offsetText);
                // QTime wraps at midnight, as the long time format shows only
                // the time of day.
                r.jam = ClockText(ring->addMSecs(offset.msecsSinceStartOfDay()));
                ++m_listVersion;
                m_writer.setTime(r.number, r.jam);
                reviewPrepared();
            }
            m_betweenRows();
        }
    } catch (const AppError &e) {
        failure = e.text();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    m_shifting = false;
    if (!failure.isEmpty())
        report(failure);
}
