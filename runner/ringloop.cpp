#include "ringloop.h"
#include "apppaths.h"
#include "messages.h"
#include "timetext.h"
#include "waveplayer.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>
#include <utility>

const QString RingLoop::kNoRing = QStringLiteral("00:00:00");

namespace {

const QString kDatabase = QStringLiteral("dbfile/DBVelmor2010.mdb");
const QString kAllToday = QStringLiteral(" order by kodeurut");
const QString kPendingToday = QStringLiteral("and not ismati order by kodeurut");
// How long a tick waits for another connection's lock on the file before it
// goes on from the list it read last.
constexpr int kTickBusyMs = 200;

} // namespace

RingLoop::RingLoop(WavePlayer *player, Clock clock, QObject *parent)
    : QObject(parent),
      ADOQuery1(&ADOConnection1),
      ADOQuery2(&ADOConnection1),
      ADOQuery4(&ADOConnection1),
      ADOQuery5(&ADOConnection1),
      adosetmundur(&ADOConnection1),
      Timer1(!clock),
      Timer2(!clock),
      m_player(player),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })),
      m_betweenRows([] { QCoreApplication::processEvents(); })
{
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

QString RingLoop::todayFilter(const QString &ending, QVariantList &params, const QVariantList &extra) const
{
    const QDate today = m_tickTime.date();
    params = {today.day(), today.month(), today.year()};
    params += extra;
    return QStringLiteral("select * from tbunyi where day(tgl)=?and month(tgl)=?and year(tgl)=?") + ending;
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

void RingLoop::FormShow()
{
    m_tickTime = m_clock();
    try {
        OpenDatabase();
        EmptyTodaysList();
        ReadActiveCategory();
        if (!ReadTodaysTimetable()) {
            RunClockOnly();
            return;
        }
    } catch (const std::exception &e) {
        // Without a database every ring tick would fail and put up one more
        // error box each second: run the clock only and say so once.
        RunClockOnly();
        const auto *app = dynamic_cast<const AppError *>(&e);
        report(app ? app->text() : QString::fromLocal8Bit(e.what()));
        return;
    }
    // From here the day has rings: a failure leaves what was written so far
    // and is not shown.
    Timer2.setEnabled(false);
    try {
        WriteTodaysList();
        Timer1.setEnabled(true);
        LoadPending();
        ShowToday(Grid::All);
    } catch (const std::exception &) {
    }
}

void RingLoop::OpenDatabase()
{
    ADOConnection1.close();
    ADOConnection1.setConnectionString(BuildConnectionString(databasePath()));
    ADOConnection1.open();
}

void RingLoop::EmptyTodaysList()
{
    m_doneNumbers.clear();
    ExecQuery(ADOQuery5, QStringLiteral("delete from tbunyi"));
    emit narrow();
    setClock(m_tickTime);
}

void RingLoop::ReadActiveCategory()
{
    OpenQuery(ADOQuery1, QStringLiteral("select * from QRsetaktif where kode=1"));
    m_category = ADOQuery1.recordCount() > 0 ? ADOQuery1.text(QStringLiteral("kategori")) : QString();
    emit boxesChanged();
}

bool RingLoop::ReadTodaysTimetable()
{
    OpenQuery(ADOQuery4, QStringLiteral("select * from tbunyi"));
    OpenQuery(ADOQuery2, QStringLiteral("select * from QRSetJam where Kategori=?and hari=?"),
              {m_category, LongDayName(m_tickTime.date())});
    return ADOQuery2.recordCount() > 0;
}

void RingLoop::WriteTodaysList()
{
    // One short transaction: the other program never reads half a list, and
    // a long timetable is written in one go instead of one disk flush per
    // row. Rows written before a failure stay, as they would have without
    // the transaction.
    WriteTransaction tx(ADOConnection1);
    std::exception_ptr failure;
    try {
        const int n = ADOQuery2.recordCount();
        ADOQuery2.first();
        for (int i = 1; i <= n; ++i) {
            ADOQuery4.append();
            ADOQuery4.setValue(QStringLiteral("kodeurut"), i);
            for (const char *field : {"kategori", "hari", "jamke", "jam", "bunyi"})
                ADOQuery4.setValue(QLatin1String(field), ADOQuery2.value(QLatin1String(field)));
            ADOQuery4.setValue(QStringLiteral("tgl"), m_tickTime.date());
            ADOQuery4.setValue(QStringLiteral("ismati"), false);
            ADOQuery4.post();
            ADOQuery2.next();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        tx.commit();
    } catch (...) {
        if (!failure)
            throw;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void RingLoop::RunClockOnly()
{
    Timer1.setEnabled(false);
    Timer2.setEnabled(true);
    setClock(m_tickTime);
    clearPending();
}

QString RingLoop::pendingFilter(QVariantList &params)
{
    // Rings this runner marked done whose row the writer has not written
    // yet count as done: the next ring is decided on its own second, and the
    // grid shows what is still to come.
    const QDate today = m_tickTime.date();
    QSet<int> &done = doneOn(today);
    for (const DoneWriter::Mark &m : m_doneWriter.takeWritten())
        if (m.day == today)
            done.remove(m.number);
    if (done.isEmpty())
        return todayFilter(kPendingToday, params);
    QVariantList numbers;
    QStringList marks;
    for (int n : done) {
        numbers << n;
        marks << QStringLiteral("?");
    }
    return todayFilter(QStringLiteral("and not ismati and kodeurut not in (%1) order by kodeurut")
                           .arg(marks.join(QLatin1Char(','))),
                       params, numbers);
}

void RingLoop::LoadPending()
{
    QVariantList params;
    const QString sql = pendingFilter(params);
    const QDate today = m_tickTime.date();
    try {
        OpenQuery(ADOQuery4, sql, params);
    } catch (const DbBusyError &) {
        // The file is being written: a commit waits for the disk, and on a
        // busy one it holds the file for seconds. A tick that waited would
        // let the next ring's second pass, so it goes on from the list it
        // read last, less the rings marked since: what the file will say.
        if (!m_inTick || m_lastListDay != today)
            throw;
        m_lastListUsed = true;
        takePending();
        return;
    }
    m_pendingListLoaded = true;
    m_lastList = {ADOQuery4.rows(), ADOQuery4.columnIndex(QStringLiteral("jam")),
                  ADOQuery4.columnIndex(QStringLiteral("kodeurut")), ADOQuery4.columnIndex(QStringLiteral("bunyi"))};
    m_lastListDay = today;
    takePending();
}

void RingLoop::takePending()
{
    const ListedRings &list = m_lastList;
    const auto field = [](const QVector<QVariant> &row, int c) { return c >= 0 ? row.at(c).toString() : QString(); };
    const QSet<int> &done = doneOn(m_lastListDay);
    const auto ring = std::find_if(list.rows.begin(), list.rows.end(), [&](const QVector<QVariant> &row) {
        return !done.contains(field(row, list.number).toInt());
    });
    if (ring == list.rows.end()) {
        clearPending();
        return;
    }
    m_pending = true;
    m_pendingDay = m_lastListDay;
    m_ringText = field(*ring, list.time);
    m_ringNumber = field(*ring, list.number);
    m_ringSound = field(*ring, list.sound);
    emit boxesChanged();
}

void RingLoop::MarkRingDone()
{
    bool ok = false;
    const int number = m_ringNumber.toInt(&ok);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(m_ringNumber));
    const QDate today = m_tickTime.date();
    doneOn(today).insert(number);
    m_marksToWrite.push_back({today, number});
    if (!m_inTick)
        writeMarks();
}

void RingLoop::writeMarks()
{
    for (const DoneWriter::Mark &m : std::exchange(m_marksToWrite, {}))
        m_doneWriter.mark(ADOConnection1.connectionString(), m.day, m.number);
}

QSet<int> &RingLoop::doneOn(const QDate &day)
{
    if (m_doneDay != day) {
        m_doneDay = day;
        m_doneNumbers.clear();
    }
    return m_doneNumbers;
}

void RingLoop::ShowToday(Grid which)
{
    // The file could not be read in this tick: the grid is filled again by
    // the next tick that reads it.
    if (which == Grid::Pending && std::exchange(m_lastListUsed, false))
        return;
    // Right after LoadPending, in the same handler, the query already holds
    // exactly this text's rows: reading a long list a second time would only
    // make the tick slower.
    const bool loaded = which == Grid::Pending && m_pendingListLoaded && ADOQuery4.isActive();
    m_pendingListLoaded = false;
    if (!loaded) {
        QVariantList params;
        const QString sql = which == Grid::All ? todayFilter(kAllToday, params) : pendingFilter(params);
        OpenQuery(ADOQuery4, sql, params);
    }
    ADOQuery4.first();
}

void RingLoop::Timer1Timer()
{
    m_tickTime = m_clock();
    m_pendingListLoaded = false;
    m_lastListUsed = false;
    // Read for no longer than the tick can spare.
    const int busyMs = ADOConnection1.busyTimeout();
    ADOConnection1.setBusyTimeout(kTickBusyMs);
    QString failure;
    QString badTime;
    QString soundFailure;
    m_inTick = true;
    try {
        setClock(m_tickTime);
        // After midnight the ring still pending is yesterday's: it is not
        // compared with today's clock (a ring at "00:00:00" would sound).
        if (m_pending && m_pendingDay == m_tickTime.date()) {
            const QTime clock = StrToTime(m_clockText);
            const auto ring = TryParseTime(m_ringText);
            if (!ring) {
                // A time nobody can read would stop this ring and every ring
                // after it for good: report it once and set it aside.
                try {
                    StrToTime(m_ringText);
                } catch (const ConvertError &e) {
                    badTime = e.text();
                }
                MarkRingDone();
            } else if (*ring < clock) {
                MarkRingDone();
            } else if (*ring == clock) {
                try {
                    m_player->LoadFromFile(m_ringSound);
                    m_player->Play();
                } catch (const AppError &e) {
                    // The ring's file cannot be played: said once, and the
                    // ring is done now, so a ring in the next second is
                    // decided in its own tick.
                    soundFailure = e.text();
                }
                MarkRingDone();
            }
        }
        LoadPending();
        ShowToday(Grid::Pending);
    } catch (const AppError &e) {
        failure = e.text();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    // The marks are handed to the writer once this tick has read what it
    // needs: its reads never wait behind their own commit, and the commit
    // has the rest of the second to itself.
    m_inTick = false;
    ADOConnection1.setBusyTimeout(busyMs);
    writeMarks();
    // A mark that could not be written is this tick's failure, as it was the
    // failure of the tick that marked it when the tick wrote it itself.
    if (const QString markFailure = m_doneWriter.takeFailure(); failure.isEmpty())
        failure = markFailure;
    // A failure that comes back every second (the database went away) is
    // shown once, not in one more box per second; a good tick re-arms it.
    // Decided before any box opens: the ticks that run while it is open must
    // see it.
    bool showFailure = false;
    if (failure.isEmpty()) {
        m_lastTickFailure.clear();
    } else if (failure != m_lastTickFailure) {
        m_lastTickFailure = failure;
        showFailure = true;
    }
    if (!badTime.isEmpty())
        report(badTime);
    if (!soundFailure.isEmpty())
        report(soundFailure);
    if (showFailure)
        report(failure);
}

void RingLoop::Timer2Timer()
{
    m_tickTime = m_clock();
    setClock(m_tickTime);
}

void RingLoop::TimeShift(const QString &offsetText)
{
    if (m_shifting)
        return;
    m_shifting = true;
    QString failure;
    try {
        OpenQuery(adosetmundur, QStringLiteral("select * from tbunyi"));
        if (adosetmundur.recordCount() > 0) {
            adosetmundur.first();
            while (!adosetmundur.eof()) {
                // A ring whose time is no time is reported by the tick and set
                // aside there; it has no time to move, and stopping at it would
                // leave every valid ring after it unshifted at each press.
                if (const auto ring = TryParseTime(adosetmundur.text(QStringLiteral("jam")))) {
                    adosetmundur.edit();
                    const QTime offset = StrToTime(offsetText);
                    // QTime wraps at midnight, as the long time format shows
                    // only the time of day.
                    const QTime shifted = ring->addMSecs(offset.msecsSinceStartOfDay());
                    adosetmundur.setValue(QStringLiteral("jam"), ClockText(shifted));
                    adosetmundur.post();
                }
                adosetmundur.next();
                m_betweenRows();
            }
        }
    } catch (const AppError &e) {
        failure = e.text();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    if (adosetmundur.isEditing())
        adosetmundur.cancel();
    m_shifting = false;
    if (!failure.isEmpty())
        report(failure);
}
