/*
 * Checks that the encrypted SQLite schema accepts the SQL the two programs send and answers it the
 * way they expect. Each everyStatementRuns row runs on a fresh DbFixture: through OpenQuery when
 * it returns rows, through ExecQuery otherwise. The later cases cover case-insensitive text
 * matching, day, month and year on stored dates, time-of-day ordering in the timetable view, and
 * constraints the schema deliberately leaves out.
 */
#include "dbfixture.h"
#include "dbquery.h"

#include <QtTest>

class TstDialect : public QObject
{
    Q_OBJECT
private slots:
    // Every statement the two programs run, in its own shape, with values
    // bound where a quoted value would stand.
    void everyStatementRuns_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<bool>("returnsRows");
        const QVariantList none;
        const QString cat = QStringLiteral("Reguler");
        const QString day = QStringLiteral("Senin");
        // The helper defaults to no parameters and a row-returning statement, so only the delete
        // rows pass false.
        auto row = [](const char *name, const char *sql, QVariantList p = {}, bool rows = true) {
            QTest::newRow(name) << QString::fromLatin1(sql) << p << rows;
        };
        row("categories pick list", "select * from tmkategori");
        row("categories list", "select * from tmkategori where kode<>0");
        row("categories key", "select max(kode) as genkode from tmkategori");
        row("category by name", "select * from tmkategori where kategori=?", {cat});
        row("weekdays", "select * from tmhari");
        row("weekday by name", "select * from tmhari where hari=?", {day});
        row("periods", "select * from tmjam");
        row("periods list", "select * from tmjam where kode<>0");
        row("periods key", "select max(kode) as genkode from tmjam");
        row("period by name", "select * from tmjam where jamke=?", {QStringLiteral("Jam 1")});
        row("timetable list", "select * from tsetjam where kode<>0");
        row("timetable key", "select max(kode) as genkode from tsetjam");
        row("timetable", "select * from tsetjam");
        row("active row", "select * from tsetaktif where kode=1");
        row("active key", "select max(kode) as genkode from tsetaktif");
        row("staged", "select * from timport");
        row("today all", "select * from tbunyi");
        // SQLite has no built-in day, month or year function, so these rows need the connection to
        // supply them. The missing blank between "?" and "and" is the programs' own spelling and
        // must still parse.
        row("today sorted", "select * from tbunyi where day(tgl)=?and month(tgl)=?and year(tgl)=? order by kodeurut", {14, 12, 2026});
        row("today pending", "select * from tbunyi where day(tgl)=?and month(tgl)=?and year(tgl)=?and not ismati order by kodeurut", {14, 12, 2026});
        row("today one ring", "select * from tbunyi where day(tgl)=?and month(tgl)=?and year(tgl)=?and kodeurut=? order by kodeurut", {14, 12, 2026, 1});
        row("users", "select * from tuser where isaktif");
        row("user", "select * from tuser where isaktif and usr=?", {QStringLiteral("admin")});
        row("login", "select * from tuser where isaktif and usr=?and pwd=?", {QStringLiteral("admin"), QStringLiteral("x")});
        row("rights", "select * from tmenu where usr=?", {QStringLiteral("admin")});
        // Upper-case keywords must run the same as lower-case ones.
        row("rights upper", "SELECT * FROM tmenu WHERE usr=?", {QStringLiteral("admin")});
        row("identity", "select * from tidentitas");
        row("active view", "select * from QRsetaktif where kode=1");
        row("timetable view", "select * from QRsetjam where kategori=?and hari=?", {cat, day});
        // SQLite matches table and column names without regard to case, so the runner's QRSetJam
        // and Kategori find the same view and column.
        row("timetable view runner spelling", "select * from QRSetJam where Kategori=?and hari=?", {cat, day});
        row("active view lower", "select * from qrsetaktif");
        row("delete timetable", "delete from tsetjam", none, false);
        row("delete staged", "delete from timport", none, false);
        row("delete today", "delete from tbunyi", none, false);
        row("delete user", "delete from tuser where usr=?", {QStringLiteral("nobody")}, false);
    }
    void everyStatementRuns()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(bool, returnsRows);
        DbFixture fx(true);
        Query q(&fx.conn());
        if (returnsRows) {
            OpenQuery(q, sql, params);
            // A row-returning statement leaves the query in Browse, while ExecQuery leaves it
            // Inactive.
            QCOMPARE(q.state(), Query::Browse);
        } else {
            ExecQuery(q, sql, params);
            QCOMPARE(q.state(), Query::Inactive);
        }
    }

    void caseInsensitiveMatching_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("matches");
        QTest::newRow("ascii") << "Reguler" << "REGULER" << true;
        // These letters lie outside ASCII, which SQLite's built-in NOCASE does not fold, so the
        // schema or connection must compare them some other way.
        QTest::newRow("non-ascii") << "Ujian Ägäis Çarşamba" << "ujian äGÄIS çARŞAMBA" << true;
        QTest::newRow("cyrillic") << "Понедельник" << "понедельник" << true;
        QTest::newRow("different") << "Reguler" << "Regular" << false;
        // No trimming is done: one trailing blank makes the names differ.
        QTest::newRow("trailing blank counts") << "Reguler" << "Reguler " << false;
    }
    void caseInsensitiveMatching()
    {
        QFETCH(QString, stored);
        QFETCH(QString, asked);
        QFETCH(bool, matches);
        DbFixture fx;
        // The stored text becomes both a category and a day name, and a period and a timetable row
        // pointing at code 1 in each let the view join them into one row.
        fx.exec(QStringLiteral("insert into tmkategori values (1, ?)"), {stored});
        fx.exec(QStringLiteral("insert into tmhari values (1, ?)"), {stored});
        fx.exec(QStringLiteral("insert into tmjam values (1, 'p', '/x.wav')"));
        fx.exec(QStringLiteral("insert into tsetjam values (1, 1, 1, 1, '07:00:00')"));
        // The count is 1 for a match and 0 otherwise, both in the plain table and through the
        // view.
        QCOMPARE(fx.scalar(QStringLiteral("select count(*) from tmkategori where kategori=?"), {asked}).toInt(), matches ? 1 : 0);
        // Through the stored query as well, where the runner finds its rows.
        QCOMPARE(fx.scalar(QStringLiteral("select count(*) from QRSetJam where Kategori=?and hari=?"), {asked, asked}).toInt(),
                 matches ? 1 : 0);
    }

    void datePartsOfStoredDates()
    {
        DbFixture fx;
        Query q(&fx.conn());
        OpenQuery(q, QStringLiteral("select * from tbunyi"));
        q.append();
        q.setValue(QStringLiteral("kodeurut"), 1);
        // The date goes in through Query as a QDateTime, so its stored form is whatever Query
        // writes, and day, month and year must still read it.
        q.setValue(QStringLiteral("tgl"), QDateTime(QDate(2026, 2, 9), QTime(0, 0)));
        q.setValue(QStringLiteral("ismati"), false);
        q.post();
        QCOMPARE(fx.rows(QStringLiteral("select day(tgl), month(tgl), year(tgl), ismati from tbunyi")),
                 QStringList({QStringLiteral("9|2|2026|0")}));
        QCOMPARE(fx.scalar(QStringLiteral("select count(*) from tbunyi where day(tgl)=?and month(tgl)=?and year(tgl)=?and not ismati"),
                           {9, 2, 2026}).toInt(), 1);
        // The following day's date finds nothing, so matching uses all three parts.
        QCOMPARE(fx.scalar(QStringLiteral("select count(*) from tbunyi where day(tgl)=?and month(tgl)=?and year(tgl)=?"),
                           {10, 2, 2026}).toInt(), 0);
    }

    void timetableViewOrdersByTimeOfDay()
    {
        DbFixture fx;
        fx.exec(QStringLiteral("insert into tmkategori values (1, 'Reguler'), (2, 'Ujian')"));
        fx.exec(QStringLiteral("insert into tmhari values (1, 'Senin'), (2, 'Selasa')"));
        fx.exec(QStringLiteral("insert into tmjam values (1, 'J1', '/a.wav'), (2, 'J2', '/b.wav'), (3, 'J3', '/c.wav'), (4, 'J4', '/d.wav')"));
        // Stored out of order and in mixed text forms.
        fx.exec(QStringLiteral("insert into tsetjam values (1, 1, 1, 1, '10:00'), (2, 1, 1, 2, '07:05:00'),"
                               " (3, 1, 1, 3, '7:05'), (4, 1, 1, 4, '9:59:59'), (5, 1, 2, 1, '06:00'), (6, 2, 1, 1, '05:00')"));
        // Only rows for category 1 and day 1 appear; the rows for day 2 and category 2 are left
        // out. Ordering is by time of day, not text, so 7:05 comes before 9:59:59 and 10:00, even
        // though "10:00" sorts first as text. Jam comes back in its stored form, and the lower-
        // and upper-case names still match.
        QCOMPARE(fx.rows(QStringLiteral("select jamke, jam, bunyi from QRsetjam where kategori=?and hari=?"),
                         {QStringLiteral("reguler"), QStringLiteral("SENIN")}),
                 QStringList({QStringLiteral("J2|07:05:00|/b.wav"), QStringLiteral("J3|7:05|/c.wav"),
                              QStringLiteral("J4|9:59:59|/d.wav"), QStringLiteral("J1|10:00|/a.wav")}));
        // QRsetaktif is empty until a tsetaktif row exists. It then joins that row's category code
        // 2 to the name Ujian.
        QCOMPARE(fx.rows(QStringLiteral("select kode, kodekategori, kategori from QRsetaktif")), QStringList());
        fx.exec(QStringLiteral("insert into tsetaktif values (1, 2)"));
        QCOMPARE(fx.rows(QStringLiteral("select kode, kodekategori, kategori from QRsetaktif where kode=1")),
                 QStringList({QStringLiteral("1|2|Ujian")}));
    }

    void schemaAcceptsWhatTheProgramsWrite()
    {
        DbFixture fx(true);
        // Keys of 0, repeated names and users, repeated rights rows, and rows
        // left referring to deleted ones are all accepted.
        fx.exec(QStringLiteral("insert into tsetjam values (1, 0, 0, 0, '07:00:00'), (2, 0, 0, 0, '07:00:00')"));
        fx.exec(QStringLiteral("insert into tmkategori values (1, 'A'), (1, 'A')"));
        fx.exec(QStringLiteral("insert into tuser values ('admin', 'x', 1)"));
        fx.exec(QStringLiteral("insert into tmenu values ('admin', 'AdvPage2', 'MASTER', 1, 0)"));
        fx.exec(QStringLiteral("delete from tmkategori"));
        // Deleting every category leaves both timetable rows in place, so nothing cascades or
        // blocks the delete.
        QCOMPARE(fx.scalar(QStringLiteral("select count(*) from tsetjam")).toInt(), 2);
        // An identity row inserted into an empty table gets its id by itself.
        fx.exec(QStringLiteral("delete from tidentitas"));
        fx.exec(QStringLiteral("insert into tidentitas (nama) values ('SD 1')"));
        QVERIFY(!fx.scalar(QStringLiteral("select id from tidentitas")).isNull());
    }
};

QTEST_GUILESS_MAIN(TstDialect)
#include "tst_dialect.moc"
