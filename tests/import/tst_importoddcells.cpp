#include "importbench.h"
#include "oddcelldata.h"

#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Velmor's own error output, caught in a file while this lives; the reader
// process started meanwhile writes into it too.
class CaughtErrorOutput
{
public:
    CaughtErrorOutput()
    {
        if (!m_file.open())
            return;
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        if (m_saved >= 0)
            ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CaughtErrorOutput() { restore(); }
    CaughtErrorOutput(const CaughtErrorOutput &) = delete;
    CaughtErrorOutput &operator=(const CaughtErrorOutput &) = delete;

    QString text()
    {
        restore();
        QFile f(m_file.fileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<not caught>");
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

// The timetable a transfer writes from staged "B|C|D|E" rows, with the
// names the bench's database holds (Reguler 1, Senin 1, Jam 1 to 4).
QStringList TimetableOf(const QStringList &staged)
{
    QStringList rows;
    for (int i = 0; i < staged.size(); ++i) {
        const QStringList c = staged.at(i).split(u'|');
        const int period = c.at(2).mid(4).toInt();
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(i + 1)
                    .arg(c.at(0) == QLatin1String("Reguler") ? 1 : 0)
                    .arg(c.at(1) == QLatin1String("Senin") ? 1 : 0)
                    .arg(period >= 1 && period <= 4 ? period : 0)
                    .arg(c.at(3));
    }
    return rows;
}

} // namespace

// The Import Jam window over workbooks whose row 6 holds one odd cell, as
// the user opens them: Open, the file chosen, then Transfer.
class TstImportOddCells : public QObject
{
    Q_OBJECT
private slots:
    // A cell that cannot be read for sure costs only its row: every other
    // row is staged and transferred, nothing is said in the window, and the
    // row and the reason reach Velmor's error output. Elapsed-time cells
    // are staged and transferred as a spreadsheet shows them.
    void oddCellCostsOnlyItsRow_data()
    {
        AddOddCellRows();
    }
    void oddCellCostsOnlyItsRow()
    {
        QFETCH(int, index);
        const OddCell &odd = OddCells().at(index);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("jadwal.xls"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray workbook = OddWorkbook(odd);
        QCOMPARE(file.write(workbook), workbook.size());
        file.close();

        Bench b;
        b.fx.exec(QStringLiteral("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam)"
                                 " values (1, 1, 1, 1, '06:00:00')"));
        b.stage({{"Lama", "Senin", "Jam 1", "06:00"}});
        b.show();
        b.ui.fileNames << path;
        QString errors;
        {
            CaughtErrorOutput caught;
            QVERIFY(b.click("btnsimpan"));
            errors = caught.text();
        }
        const QStringList staged = OddStagedRows(odd);
        QCOMPARE(b.fx.rows(kStaged), staged);
        QCOMPARE(b.gridRows(), staged.size());
        QVERIFY(b.ui.boxes.isEmpty());
        const QString said = OddErrorOutput(odd);
        if (said.isEmpty())
            QVERIFY2(!errors.contains(QLatin1String("left out")), qPrintable(errors));
        else
            QVERIFY2(errors.contains(said), qPrintable(errors));

        QVERIFY(b.click("btnimport"));
        QCOMPARE(b.ui.texts(), QStringList{"Proses Data Selesai ! "});
        QCOMPARE(b.fx.rows(kTimetable), TimetableOf(staged));
    }
};

QTEST_MAIN(TstImportOddCells)
#include "tst_importoddcells.moc"
