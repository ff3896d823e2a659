#include "schema.h"
#include "dbquery.h"
#include "passwords.h"
#include "ribbontable.h"
#include "timetext.h"

#include <QDate>

namespace {

// Text columns use VNOCASE (registered on every connection) so that names
// match without regard to case, non-ASCII letters included. Nothing here may
// refuse what the programs write: no unique keys, no required columns.
const char *const kSchema[] = {
    "create table tmkategori (Kode integer, Kategori varchar(50) collate VNOCASE)",
    "create table tmhari (Kode integer, hari varchar(50) collate VNOCASE)",
    "create table tmjam (kode integer, jamke varchar(50) collate VNOCASE, Bunyi varchar(255) collate VNOCASE)",
    "create table tsetjam (kode integer, kodekategori integer, kodehari integer, kodejam integer,"
    " jam varchar(15) collate VNOCASE)",
    "create table tsetaktif (kode integer, kodekategori integer)",
    "create table timport (kategori varchar(50) collate VNOCASE, hari varchar(50) collate VNOCASE,"
    " jam varchar(50) collate VNOCASE, jambunyi varchar(50) collate VNOCASE)",
    "create table tbunyi (kodeurut integer, kategori varchar(50) collate VNOCASE, hari varchar(50) collate VNOCASE,"
    " jamke varchar(50) collate VNOCASE, jam varchar(15) collate VNOCASE, bunyi varchar(255) collate VNOCASE,"
    " tgl datetime, ismati boolean default 0)",
    // pwd holds a salted hash, so it is wider than a 50-character password.
    "create table tuser (usr varchar(50) collate VNOCASE, pwd varchar(255), isaktif boolean default 0)",
    // nama_menu is a component name and is matched with its case as stored.
    "create table tmenu (usr varchar(50) collate VNOCASE, nama_menu varchar(50), caption_menu varchar(50),"
    " status boolean default 0, lvl integer)",
    "create table tidentitas (id integer primary key, nis varchar(50), nama varchar(50), alamat varchar(50),"
    " notelp varchar(50), logo blob, privinsi varchar(50), kabupaten varchar(50), kecamatan varchar(50),"
    " desa varchar(50))",
    // Timetable rows whose category or weekday is missing can never be today's
    // rows; one whose period is missing would be a ring without a sound, so
    // the stored query leaves all three out.
    "create view QRsetaktif as select a.kode as kode, a.kodekategori as kodekategori, k.Kategori as kategori"
    " from tsetaktif a left join tmkategori k on k.Kode = a.kodekategori",
    // The runner rings a day's rows in the order returned, so they come in
    // time-of-day order whatever the text form of jam ("7:05" before "10:00").
    "create view QRsetjam as select k.Kategori as kategori, h.hari as hari, j.jamke as jamke, s.jam as jam,"
    " j.Bunyi as bunyi, s.kodejam as kodejam"
    " from tsetjam s join tmkategori k on k.Kode = s.kodekategori join tmhari h on h.Kode = s.kodehari"
    " join tmjam j on j.kode = s.kodejam"
    " order by k.Kategori, h.hari, timesecs(s.jam), s.kode",
};

} // namespace

void CreateSchema(Connection &conn)
{
    WriteTransaction tx(conn);
    for (const char *sql : kSchema)
        conn.exec(QString::fromLatin1(sql));
    tx.commit();
}

void InsertDeliveredRows(Connection &conn, const DeliveredUser &user)
{
    WriteTransaction tx(conn);
    Query q(&conn);
    // Monday is key 1; the names are the long day names of this machine's
    // locale, the same the runner compares with.
    const QDate monday = QDate(2024, 1, 1);
    for (int i = 0; i < 7; ++i)
        ExecQuery(q, QStringLiteral("insert into tmhari (Kode, hari) values (?, ?)"),
                  {i + 1, LongDayName(monday.addDays(i))});
    ExecQuery(q, QStringLiteral("insert into tuser (usr, pwd, isaktif) values (?, ?, 1)"),
              {user.name, HashPassword(user.password)});
    for (const RightsRow &r : FullRights())
        ExecQuery(q, QStringLiteral("insert into tmenu (usr, nama_menu, caption_menu, status, lvl) values (?, ?, ?, 1, ?)"),
                  {user.name, r.name, r.caption, r.level});
    ExecQuery(q, QStringLiteral("insert into tidentitas (nis, nama, alamat, notelp) values ('', '', '', '')"));
    tx.commit();
}
