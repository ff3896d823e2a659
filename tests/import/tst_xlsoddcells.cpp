#include "biffbook.h"
#include "oddcelldata.h"
#include "xlsprotocol.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What the reader process sent: its rows as "B|C|D|E", whether it reached
// "end", its error output and exit code.
struct ReaderRun
{
    QStringList rows;
    bool ended = false;
    QString errors;
    int exitCode = -1;
};

QString show(const QVariant &v) { return v.isValid() ? v.toString() : QStringLiteral("<empty>"); }

ReaderRun RunReader(const QByteArray &workbook)
{
    ReaderRun run;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("jadwal.xls"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(workbook) != workbook.size())
        return run;
    f.close();
    QProcess p;
    p.start(qEnvironmentVariable("VELMOR_PROGRAM_DIR") + QStringLiteral("/velmor-xlsread"), {path});
    if (!p.waitForFinished(60000))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.errors = QString::fromUtf8(p.readAllStandardError());
    SheetStream::Decoder d;
    d.feed(p.readAllStandardOutput());
    unsigned rows = 0, row = 0;
    TimetableSheetRow cells;
    for (;;) {
        const auto item = d.take(rows, row, cells);
        if (item == SheetStream::Decoder::Row && !cells.isBlank())
            run.rows << QStringList{show(cells.kategori), show(cells.hari), show(cells.jam), show(cells.jambunyi)}.join(u'|');
        else if (item == SheetStream::Decoder::End)
            run.ended = true;
        else if (item != SheetStream::Decoder::Rows && item != SheetStream::Decoder::Row)
            break;
    }
    return run;
}

} // namespace

// The reader process over workbooks whose row 6 holds one odd cell, as
// Velmor runs it.
class TstXlsOddCells : public QObject
{
    Q_OBJECT
private slots:
    // A cell that cannot be read for sure costs only its row: every other
    // row is sent, the reading goes on to the end, and the row is named
    // with the reason on the error output. Elapsed-time cells are sent with
    // their hours past 24, as a spreadsheet shows them.
    void oddCellCostsOnlyItsRow_data()
    {
        AddOddCellRows();
    }
    void oddCellCostsOnlyItsRow()
    {
        QFETCH(int, index);
        const OddCell &odd = OddCells().at(index);
        const ReaderRun run = RunReader(OddWorkbook(odd));
        QCOMPARE(run.rows, OddStagedRows(odd));
        QVERIFY(run.ended);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errors, OddErrorOutput(odd));
    }

    // A damaged file still ends the read: no row of it is sent, however
    // many of its rows could be read.
    void damagedSheetEndsTheRead_data()
    {
        QTest::addColumn<QByteArray>("workbook");
        const auto book = [](const std::function<void(BiffBook &)> &more, bool cutEnd) {
            BiffBook b;
            const int clock = b.addXf(b.addFormat(QStringLiteral("hh:mm")));
            for (int row = 3; row <= 7; ++row) {
                b.text(row, 1, QStringLiteral("Reguler"));
                b.number(row, 4, 0.3, clock);
                if (row == 5)
                    more(b);
            }
            if (!cutEnd)
                return b.file();
            // The sheet's EOF taken off the end of the stream.
            QByteArray stream = b.stream();
            stream.chop(4);
            return BiffBook::InCompoundFile(stream, 8);
        };
        QTest::newRow("number record cut short") << book([](BiffBook &b) { b.record(0x0203, QByteArray(10, '\0')); }, false);
        QTest::newRow("text record cut short") << book([](BiffBook &b) { b.record(0x0204, QByteArray(6, '\0')); }, false);
        QTest::newRow("sheet without its end") << book([](BiffBook &) {}, true);
    }
    void damagedSheetEndsTheRead()
    {
        QFETCH(QByteArray, workbook);
        const ReaderRun run = RunReader(workbook);
        QVERIFY(run.rows.isEmpty());
        QVERIFY(!run.ended);
        QVERIFY(run.exitCode != 0);
    }
};

QTEST_GUILESS_MAIN(TstXlsOddCells)
#include "tst_xlsoddcells.moc"
