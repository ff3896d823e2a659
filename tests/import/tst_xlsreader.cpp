#include "xlsbook.h"

#include <QtTest>

namespace {

QString fixture(const QString &name) { return QStringLiteral(IMPORT_FIXTURES "/") + name; }

QString show(const QVariant &v) { return v.isValid() ? v.toString() : QStringLiteral("<empty>"); }

// The timetable rows of a workbook as the import stages them, "B|C|D|E".
QStringList timetableRows(const XlsReader &reader)
{
    QStringList rows;
    for (unsigned r = kFirstTimetableRow; r <= reader.rowCount(); ++r) {
        TimetableSheetRow row;
        if (!ReadTimetableRow(reader, r, row))
            return rows << QStringLiteral("<read failed>");
        if (!row.isBlank())
            rows << QStringList{show(row.kategori), show(row.hari), show(row.jam), show(row.jambunyi)}.join(u'|');
    }
    return rows;
}

} // namespace

class TstXlsReader : public QObject
{
    Q_OBJECT
private slots:
    // One sheet written by gnumeric (BIFF8 and BIFF5) and by xlwt: rows 2
    // and 3 hold data that is never read, rows 6 and 7 have nothing in B to
    // E, the second sheet holds rows that must not appear.
    void readsTimetableRows_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("gnumeric BIFF8") << "jadwal.xls";
        QTest::newRow("gnumeric BIFF5") << "jadwal-biff5.xls";
        QTest::newRow("xlwt BIFF8") << "jadwal-xlwt.xls";
    }
    void readsTimetableRows()
    {
        QFETCH(QString, file);
        XlsReader reader;
        QVERIFY(reader.open(fixture(file)));
        QCOMPARE(reader.rowCount(), 12u);
        const QStringList expected = {
            QStringLiteral("Reguler|Senin|Jam 1|07:00:00"),          // time cell
            QStringLiteral(" Reguler |Senin|Jam 2|07:45"),            // blanks kept, time typed as text
            QStringLiteral("Jum'at Pagi|jumat|Jam 3|8"),              // whole number
            QStringLiteral("Tidak Ada|Sabtu|Jam 1|12:30:15"),         // date-time cell
            QString::fromUtf8("\xC3\x89KSTRA|Kamis|JAM 2|7,5"),       // fraction; column F ignored
            QStringLiteral("Reguler|Senin|Jam 4| 13:00 "),            // after an empty row
        };
        QCOMPARE(timetableRows(reader), expected);
    }

    void cellsOutsideTheSheetAreEmpty()
    {
        XlsReader reader;
        QVERIFY(reader.open(fixture(QStringLiteral("jadwal.xls"))));
        QVariant v = QStringLiteral("stale");
        QVERIFY(reader.cell(13, 1, v));
        QVERIFY(!v.isValid());
        QVERIFY(reader.cell(4, 40, v));
        QVERIFY(!v.isValid());
        QVERIFY(reader.cell(6, 1, v));   // an empty cell inside the sheet
        QVERIFY(!v.isValid());
    }

    void refusesWhatIsNotAWorkbook_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("text file named .xls") << fixture(QStringLiteral("bukan-workbook.xls"));
        QTest::newRow("workbook cut short") << fixture(QStringLiteral("terpotong.xls"));
        QTest::newRow("missing file") << fixture(QStringLiteral("tidak-ada.xls"));
        QTest::newRow("a folder") << QStringLiteral(IMPORT_FIXTURES);
    }
    void refusesWhatIsNotAWorkbook()
    {
        QFETCH(QString, path);
        XlsReader reader;
        QVERIFY(!reader.open(path));
        QVERIFY(!reader.isOpen());
        QCOMPARE(reader.rowCount(), 0u);
        QVariant v;
        QVERIFY(!reader.cell(4, 1, v));
    }

    void blankRows_data()
    {
        QTest::addColumn<QVariantList>("cells");
        QTest::addColumn<bool>("blank");
        QTest::newRow("all empty") << QVariantList{{}, {}, {}, {}} << true;
        QTest::newRow("blanks only") << QVariantList{QStringLiteral(" "), QString(), {}, QStringLiteral("\t ")} << true;
        QTest::newRow("ring time only") << QVariantList{{}, {}, {}, QStringLiteral("07:00")} << false;
        QTest::newRow("zero") << QVariantList{{}, QStringLiteral("0"), {}, {}} << false;
    }
    void blankRows()
    {
        QFETCH(QVariantList, cells);
        QFETCH(bool, blank);
        const TimetableSheetRow row{cells.at(0), cells.at(1), cells.at(2), cells.at(3)};
        QCOMPARE(row.isBlank(), blank);
    }

    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 8.0 << "8";
        QTest::newRow("fraction") << 7.5 << "7,5";
        QTest::newRow("binary fraction noise") << 0.1 + 0.2 << "0,3";
        QTest::newRow("negative") << -2.25 << "-2,25";
    }
    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(XlsReader::NumberText(value), text);
    }
};

QTEST_GUILESS_MAIN(TstXlsReader)
#include "tst_xlsreader.moc"
