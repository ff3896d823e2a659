#pragma once
// The database both benchmarks ring from: the delivered rows, one active
// category, one period with the given sound, and today's rings one a second
// from `first` on (the rest of the day's list all at 23:59:59).
#include "dbconnection.h"
#include "dbquery.h"
#include "schema.h"
#include "timetext.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QVector>
#include <QtEndian>
#include <algorithm>

// A 16-bit mono WAV file of the given samples.
inline void WriteBenchWave(const QString &path, quint32 rate, const QVector<qint16> &samples)
{
    const quint32 frames = quint32(samples.size());
    QByteArray b;
    auto u32 = [&](quint32 v) { char c[4]; qToLittleEndian(v, c); b.append(c, 4); };
    auto u16 = [&](quint16 v) { char c[2]; qToLittleEndian(v, c); b.append(c, 2); };
    b.append("RIFF"); u32(36 + frames * 2); b.append("WAVE");
    b.append("fmt "); u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    b.append("data"); u32(frames * 2);
    for (qint16 v : samples)
        u16(quint16(v));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(b);
}

inline void MakeBenchDatabase(const QString &programDir, const QString &bell, int rings, QTime first)
{
    QDir().mkpath(programDir + QStringLiteral("/DBFile"));
    Connection conn;
    conn.create(programDir + QStringLiteral("/DBFile/DBVelmor2010.mdb"), DatabasePassword());
    CreateSchema(conn);
    InsertDeliveredRows(conn, {QStringLiteral("admin"), QStringLiteral("admin")});
    WriteTransaction tx(conn);
    Query q(&conn);
    ExecQuery(q, QStringLiteral("insert into tmkategori (Kode, Kategori) values (1, 'Reguler')"));
    ExecQuery(q, QStringLiteral("insert into tsetaktif (kode, kodekategori) values (1, 1)"));
    ExecQuery(q, QStringLiteral("insert into tmjam (kode, jamke, Bunyi) values (1, 'Jam 1', ?)"), {bell});
    OpenQuery(q, QStringLiteral("select Kode from tmhari where hari=?"), {LongDayName(QDate::currentDate())});
    const int hari = q.asInt(QStringLiteral("Kode"));
    for (int i = 0; i < rings; ++i) {
        const QTime t = first.addSecs(std::min(i, first.secsTo(QTime(23, 59, 59))));
        ExecQuery(q, QStringLiteral("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values (?, 1, ?, 1, ?)"),
                  {i + 1, hari, ClockText(t)});
    }
    tx.commit();
}

// Sets today's rings one a second from `first` on (the rest at 23:59:59),
// as MakeBenchDatabase would have, through a connection that may hold the
// file.
inline void MoveBenchRings(Connection &conn, QTime first)
{
    Query q(&conn);
    OpenQuery(q, QStringLiteral("select kode from tsetjam order by kode"));
    for (int r = 0; r < q.rowCount(); ++r) {
        const int i = q.valueAt(r, QStringLiteral("kode")).toInt() - 1;
        Query u(&conn);
        ExecQuery(u, QStringLiteral("update tsetjam set jam=? where kode=?"),
                  {ClockText(first.addSecs(std::min(i, first.secsTo(QTime(23, 59, 59))))), i + 1});
    }
}
