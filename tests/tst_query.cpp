/*
 * Tests the Query dataset against a fresh DbFixture database. It covers the state moves between
 * Inactive, Browse, Insert and Edit, and how post and remove find their row by rowid even among
 * identical rows. It also covers the errors raised on a closed, empty or vanished row, calculated
 * and lookup fields as QueryModel shows them, NewKode key allocation inside a WriteTransaction,
 * and bound parameters. addCategory is the shared step: it takes a key and posts a row in one
 * transaction, and the key tests, including the two-thread one, build on it.
 */
#include "dbfixture.h"
#include "dbquery.h"
#include "querymodel.h"

#include <QSignalSpy>
#include <QtTest>
#include <thread>

namespace {

// The NewKode read and the post share one WriteTransaction, so another connection cannot take the
// same key between them. twoConnectionsNeverStoreOneKey depends on this.
void addCategory(Query &list, Query &keys, const QString &name)
{
    WriteTransaction tx(*list.connection());
    const int kode = NewKode(keys, QStringLiteral("tmkategori"));
    list.append();
    list.setValue(QStringLiteral("Kode"), kode);
    list.setValue(QStringLiteral("Kategori"), name);
    list.post();
    // The transaction is committed only after post has written the row under the new key.
    tx.commit();
}

} // namespace

class TstQuery : public QObject
{
    Q_OBJECT
private slots:
    // rowCount counts the pending appended row (1), while recordCount counts only stored rows (0).
    // Reopening discards the pending row without posting it.
    void appendThenOpenQueryDropsPendingRow()
    {
        DbFixture fx;
        Query q(&fx.conn());
        OpenQuery(q, QStringLiteral("select * from tmkategori"));
        q.append();
        q.setValue(QStringLiteral("Kode"), 3);
        q.setValue(QStringLiteral("Kategori"), QStringLiteral("Ujian"));
        QCOMPARE(q.rowCount(), 1);
        QCOMPARE(q.recordCount(), 0);
        OpenQuery(q, QStringLiteral("select * from tmkategori"));
        QCOMPARE(q.state(), Query::Browse);
        QCOMPARE(q.rowCount(), 0);
        QCOMPARE(fx.scalar(QStringLiteral("select count(*) from tmkategori")).toInt(), 0);
    }

    // Field names are matched without regard to case: "kategori", "Kategori" and "KATEGORI" all
    // name the same column.
    void editThenCancelRestores()
    {
        DbFixture fx;
        fx.exec(QStringLiteral("insert into tmkategori values (1, 'Reguler')"));
        Query q(&fx.conn());
        OpenQuery(q, QStringLiteral("select * from tmkategori where kode<>0"));
        q.edit();
        q.setValue(QStringLiteral("kategori"), QStringLiteral("Changed"));
        QCOMPARE(q.text(QStringLiteral("Kategori")), QStringLiteral("Changed"));
        // cancel restores the value read from the database and writes nothing.
        q.cancel();
        QCOMPARE(q.state(), Query::Browse);
        QCOMPARE(q.text(QStringLiteral("KATEGORI")), QStringLiteral("Reguler"));
        QCOMPARE(fx.scalar(QStringLiteral("select Kategori from tmkategori")).toString(), QStringLiteral("Reguler"));
    }

    void postWritesOnlyItsRow()
    {
        DbFixture fx;
        // Two identical rows: only the row's rowid tells them apart.
        fx.exec(QStringLiteral("insert into tmkategori values (1, 'Same')"));
        fx.exec(QStringLiteral("insert into tmkategori values (1, 'Same')"));
        Query q(&fx.conn());
        OpenQuery(q, QStringLiteral("select * from tmkategori"));
        // next moves from row 0 to row 1, the second of the two identical rows.
        q.next();
        QCOMPARE(q.currentRow(), 1);
        q.edit();
        q.setValue(QStringLiteral("Kategori"), QStringLiteral("Other"));
        q.post();
        QCOMPARE(fx.rows(QStringLiteral("select Kode, Kategori from tmkategori order by rowid")),
                 QStringList({QStringLiteral("1|Same"), QStringLiteral("1|Other")}));
        // And deleting one of two identical rows deletes just that one.
        q.first();
        // first returns to row 0. remove then deletes only that row, leaving the edited "Other"
        // row.
        q.remove();
        QCOMPARE(fx.rows(QStringLiteral("select Kategori from tmkategori")), QStringList({QStringLiteral("Other")}));
    }

    // A row another program deleted after it was read can be neither
    // changed nor deleted here: both fail, and the row stays on screen.
    void rowDeletedElsewhereFails_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("post an edit") << false;
        QTest::newRow("delete") << true;
    }
    // The second Connection deletes Kode=1 while q still holds it as its current row 0. q's post
    // or remove then finds no matching row and throws, and q keeps both rows.
    void rowDeletedElsewhereFails()
    {
        QFETCH(bool, remove);
        DbFixture fx;
        fx.exec(QStringLiteral("insert into tmkategori values (1, 'Reguler')"));
        fx.exec(QStringLiteral("insert into tmkategori values (2, 'Ujian')"));
        Query q(&fx.conn());
        OpenQuery(q, QStringLiteral("select * from tmkategori"));
        Connection other;
        other.setConnectionString(BuildConnectionString(fx.path()));
        other.open();
        other.exec(QStringLiteral("delete from tmkategori where Kode=1"));
        QString error;
        try {
            if (remove) {
                q.remove();
            } else {
                q.edit();
                q.setValue(QStringLiteral("Kategori"), QStringLiteral("Changed"));
                q.post();
            }
        } catch (const AppError &e) {
            error = e.text();
        }
        // QVERIFY2 prints the actual error text if the prefix does not match.
        QVERIFY2(error.startsWith(QStringLiteral("Row cannot be located")), qPrintable(error));
        QCOMPARE(q.rowCount(), 2);
        QCOMPARE(fx.rows(QStringLiteral("select Kategori from tmkategori")), QStringList({QStringLiteral("Ujian")}));
    }

    // A closed query and an open but empty one fail with different messages. setValue on an empty
    // result, and reading an unknown field name, also throw DbError.
    void closedAndEmptyResultsFailClearly()
    {
        DbFixture fx;
        Query q(&fx.conn());
        try {
            q.remove();
            QFAIL("delete on a closed result");
        } catch (const DbError &e) {
            QCOMPARE(e.text(), QStringLiteral("Cannot perform this operation on a closed dataset"));
        }
        OpenQuery(q, QStringLiteral("select * from tmkategori"));
        try {
            q.remove();
            QFAIL("delete on an empty result");
        } catch (const DbError &e) {
            QCOMPARE(e.text(), QStringLiteral("Cannot perform this operation on an empty dataset"));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, q.setValue(QStringLiteral("Kategori"), QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(DbError, q.value(QStringLiteral("nosuchfield")));
    }

    // edit on an empty result starts a new row (state Insert) instead of failing.
    void editOnEmptyResultStartsNewRow()
    {
        DbFixture fx;
        Query q(&fx.conn());
        OpenQuery(q, QStringLiteral("select * from tmkategori"));
        q.edit();
        QCOMPARE(q.state(), Query::Insert);
    }

    void stateSignalOnEachChange()
    {
        DbFixture fx;
        fx.exec(QStringLiteral("insert into tmkategori values (1, 'A')"));
        Query q(&fx.conn());
        // The spy is connected before the first OpenQuery so that the first move to Browse is
        // caught.
        QSignalSpy spy(&q, &Query::stateChanged);
        OpenQuery(q, QStringLiteral("select * from tmkategori"));     // -> browse
        q.append();                                                    // -> insert
        q.cancel();                                                    // -> browse
        q.edit();                                                      // -> edit
        q.post();                                                      // -> browse
        // Reopening an already open query passes through Inactive before returning to Browse,
        // which gives two signals.
        OpenQuery(q, QStringLiteral("select * from tmkategori"));     // -> closed, browse
        QList<Query::State> seen;
        for (const auto &args : spy)
            seen << args.at(0).value<Query::State>();
        QCOMPARE(seen, (QList<Query::State>{Query::Browse, Query::Insert, Query::Browse, Query::Edit,
                                            Query::Browse, Query::Inactive, Query::Browse}));
    }

    // The query reads the view QRsetjam. Posting a new row to it throws and leaves the state at
    // Insert, and tsetjam stays empty.
    void viewRowsAreNeverPosted()
    {
        DbFixture fx(true);
        Query q(&fx.conn());
        OpenQuery(q, QStringLiteral("select * from QRsetjam"));
        q.append();
        q.setValue(QStringLiteral("jam"), QStringLiteral("07:00:00"));
        QVERIFY_THROWS_EXCEPTION(DbError, q.post());
        QCOMPARE(q.state(), Query::Insert);
        q.cancel();
        QCOMPARE(fx.scalar(QStringLiteral("select count(*) from tsetjam")).toInt(), 0);
    }

    void calcAndLookupFields()
    {
        DbFixture fx;
        fx.exec(QStringLiteral("insert into tmkategori values (1, 'A'), (2, 'B')"));
        fx.exec(QStringLiteral("insert into tsetaktif values (1, 2)"));
        Query cats(&fx.conn());
        OpenQuery(cats, QStringLiteral("select * from tmkategori"));
        Query q(&fx.conn());
        // The calc field is registered before OpenQuery. recNo gives -1 for a pending appended
        // row, and the lambda maps that to 1, so the new row also shows 1.
        q.addCalcField(QStringLiteral("lkno"), [](const Query &qq, int row) {
            const int n = qq.recNo(row);
            return QVariant(n < 0 ? 1 : n);
        });
        // lkkategori reads the row's kodekategori (2 here), finds the cats row whose Kode is 2,
        // and shows its Kategori, "B".
        q.addLookupField(QStringLiteral("lkkategori"), QStringLiteral("kodekategori"), &cats,
                         QStringLiteral("Kode"), QStringLiteral("Kategori"));
        OpenQuery(q, QStringLiteral("select * from tsetaktif"));
        QCOMPARE(q.value(QStringLiteral("lkkategori")).toString(), QStringLiteral("B"));
        QCOMPARE(q.value(QStringLiteral("LKNO")).toInt(), 1);
        q.append();
        QCOMPARE(q.recNo(q.currentRow()), -1);
        QCOMPARE(q.value(QStringLiteral("lkno")).toInt(), 1);

        // Each column entry gives the field, the header text and a width.
        QueryModel model(&q, {{QStringLiteral("lkno"), QStringLiteral("No."), 55},
                              {QStringLiteral("lkkategori"), QStringLiteral("Kategori"), 200}});
        // The model counts the pending appended row too, and drops back to 1 once cancel removes
        // it.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("B"));
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("No."));
        q.cancel();
        QCOMPARE(model.rowCount(), 1);
    }

    // NewKode gives the largest stored key plus one, and gives 1 when there is nothing above 0: an
    // empty table gives 1, {0} gives 1, and {0, 1, 5} gives 5 + 1 = 6.
    void newKode_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty table") << QList<int>{} << 1;
        QTest::newRow("only key 0") << QList<int>{0} << 1;
        QTest::newRow("gaps are not filled") << QList<int>{0, 1, 5} << 6;
    }
    void newKode()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, expected);
        DbFixture fx;
        for (int k : keys)
            fx.exec(QStringLiteral("insert into tmkategori values (?, 'x')"), {k});
        Query keyq(&fx.conn());
        QCOMPARE(NewKode(keyq, QStringLiteral("tmkategori")), expected);
    }

    // NewKode works from the largest key, so after key 2 is deleted the next category gets 2
    // again.
    void deletedLargestKeyIsReused()
    {
        DbFixture fx;
        Query list(&fx.conn()), keys(&fx.conn());
        OpenQuery(list, QStringLiteral("select * from tmkategori where kode<>0"));
        addCategory(list, keys, QStringLiteral("A"));
        addCategory(list, keys, QStringLiteral("B"));
        QCOMPARE(list.asInt(QStringLiteral("Kode")), 2);
        // remove deletes the current row, which after the last addCategory is the "B" row with
        // Kode 2.
        list.remove();
        addCategory(list, keys, QStringLiteral("C"));
        QCOMPARE(fx.rows(QStringLiteral("select Kode, Kategori from tmkategori order by Kode")),
                 QStringList({QStringLiteral("1|A"), QStringLiteral("2|C")}));
    }

    void twoConnectionsNeverStoreOneKey()
    {
        DbFixture fx;
        const QString cs = BuildConnectionString(fx.path());
        // Each worker opens its own Connection inside its own thread. Errors are caught and stored
        // as text, because an exception leaving a std::thread function calls std::terminate.
        auto worker = [cs](int count, QString *error) {
            try {
                Connection c;
                c.setConnectionString(cs);
                c.open();
                Query list(&c), keys(&c);
                OpenQuery(list, QStringLiteral("select * from tmkategori where kode<>0"));
                for (int i = 0; i < count; ++i)
                    addCategory(list, keys, QStringLiteral("n"));
            } catch (const AppError &e) {
                *error = e.text();
            }
        };
        QString e1, e2;
        std::thread t1(worker, 60, &e1);
        std::thread t2(worker, 60, &e2);
        t1.join();
        t2.join();
        QCOMPARE(e1, QString());
        QCOMPARE(e2, QString());
        // 60 rows from each of the two workers. The distinct count shows that no key was given
        // twice.
        QCOMPARE(fx.scalar(QStringLiteral("select count(*) from tmkategori")).toInt(), 120);
        QCOMPARE(fx.scalar(QStringLiteral("select count(distinct Kode) from tmkategori")).toInt(), 120);
    }

    // Spliced into the SQL text, evil would match every row. Bound as a value, it matches only a
    // Kategori equal to the whole string: none at first, then the one row posted with it.
    void valuesAreBoundNotSpliced()
    {
        DbFixture fx;
        const QString evil = QStringLiteral("x' or '1'='1");
        fx.exec(QStringLiteral("insert into tmkategori values (1, 'Reguler')"));
        Query q(&fx.conn());
        OpenQuery(q, QStringLiteral("select * from tmkategori where kategori=?"), {evil});
        QCOMPARE(q.recordCount(), 0);
        OpenQuery(q, QStringLiteral("select * from tmkategori"));
        q.append();
        q.setValue(QStringLiteral("Kode"), 2);
        q.setValue(QStringLiteral("Kategori"), evil);
        q.post();
        OpenQuery(q, QStringLiteral("select * from tmkategori where kategori=?"), {evil});
        QCOMPARE(q.recordCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TstQuery)
#include "tst_query.moc"
