#include "biffstream.h"
#include "xlsbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

namespace {

QString fixture(const QString &name) { return QStringLiteral(IMPORT_FIXTURES "/") + name; }

// Where two cell texts part, for a message that does not print 32,767
// characters.
QString firstDifference(const QVariant &got, const QVariant &want)
{
    if (got.isValid() != want.isValid())
        return QStringLiteral("got %1, want %2").arg(got.isValid() ? "text" : "empty", want.isValid() ? "text" : "empty");
    const QString a = got.toString(), b = want.toString();
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a.at(i) == b.at(i))
        ++i;
    return QStringLiteral("lengths %1 and %2, first difference at %3: got \"%4\", want \"%5\"")
        .arg(a.size()).arg(b.size()).arg(i).arg(a.mid(i, 12), b.mid(i, 12));
}

// A record of a workbook stream: id, length, body.
QByteArray record(quint16 id, const QByteArray &body)
{
    QByteArray r;
    r.append(char(id & 0xFF)).append(char(id >> 8));
    r.append(char(body.size() & 0xFF)).append(char(body.size() >> 8));
    return r + body;
}

QString show(const QVariant &v) { return v.isValid() ? v.toString() : QStringLiteral("<empty>"); }

// The timetable rows of a workbook as the import stages them, "B|C|D|E",
// and a row that is left out as "<row N left out: why>".
QStringList timetableRows(const XlsReader &reader)
{
    QStringList rows;
    for (unsigned r = kFirstTimetableRow; r <= reader.rowCount(); ++r) {
        TimetableSheetRow row;
        QString why;
        if (!ReadTimetableRow(reader, r, row, &why))
            rows << QStringLiteral("<row %1 left out: %2>").arg(r).arg(why);
        else if (!row.isBlank())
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

    // Ring times worked out by formulas come in as the result stored in the
    // file, shown as a constant of the same number format would be; booleans
    // as "True"/"False"; an error value as an empty cell. xlwt stores no
    // results, so its formulas hold empty texts.
    void readsFormulaResults_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        const QStringList stored = {
            QStringLiteral("Reguler|Senin|Jam 1|07:00:00"),     // constant time
            QStringLiteral("Reguler|Senin|Jam 2|07:45:00"),     // E4+TIME(0,45,0), h:mm:ss
            QStringLiteral("Reguler|Senin|Jam 3|08:30:00"),     // the same in a custom hh:mm
            QStringLiteral("Reguler|Selasa|Jam 1|8"),           // 2*4
            QStringLiteral("Reguler|Selasa|Jam 2|7,5"),         // 15/2
            QStringLiteral("Reguler|Rabu|Jam 3|09:15"),         // text results
            QStringLiteral("True|False|Jam 4|True"),            // constant booleans, 1<2
            QStringLiteral("Reguler|Kamis|False|<empty>"),      // 1>2, 1/0
            QStringLiteral("Reguler|Kamis|Jam 1|"),             // ""
            QStringLiteral("Reguler|Jumat|Jam 2|07:00:00"),     // E4+1 as a date-time
        };
        QTest::newRow("gnumeric BIFF8") << "rumus.xls" << stored;
        QTest::newRow("gnumeric BIFF5") << "rumus-biff5.xls" << stored;
        QTest::newRow("xlwt") << "rumus-xlwt.xls"
                              << QStringList{QStringLiteral("Reguler|Senin|Jam 1|07:00:00"),
                                             QStringLiteral("Reguler|Senin|Jam 2|"),
                                             QStringLiteral("Reguler|Senin|Jam 3|"),
                                             QStringLiteral("Reguler|Selasa|Jam 1|"),
                                             QStringLiteral("Reguler|Selasa|Jam 2|"),
                                             QStringLiteral("Reguler||Jam 3|"),
                                             QStringLiteral("True|False|Jam 4|"),
                                             QStringLiteral("Reguler|Kamis||"),
                                             QStringLiteral("Reguler|Kamis|Jam 1|"),
                                             QStringLiteral("Reguler|Jumat|Jam 2|")};
    }
    void readsFormulaResults()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        XlsReader reader;
        QVERIFY(reader.open(fixture(file)));
        QCOMPARE(timetableRows(reader), expected);
    }

    // Every fixture against what make_fixtures.py says it holds, cell by
    // cell: the same sheets as written by gnumeric (BIFF8 and BIFF5),
    // LibreOffice (BIFF8) and xlwt. waktu: ring times in built-in and custom
    // time, date-time, date and number formats, in one row order and the
    // other; panjang: long notes in column G, 32,767-character texts, formula
    // texts longer than a BIFF5 record, 0.9999999 as a constant and as a
    // formula result.
    void readsEveryCellAsWritten_data()
    {
        QTest::addColumn<QString>("file");
        const QStringList books = QDir(QStringLiteral(IMPORT_FIXTURES))
                                      .entryList({QStringLiteral("*.expected.json")}, QDir::Files, QDir::Name);
        QVERIFY(books.size() >= 19);
        for (const QString &json : books) {
            const QString xls = json.chopped(int(qstrlen(".expected.json"))) + QStringLiteral(".xls");
            QTest::newRow(qPrintable(xls)) << xls;
        }
    }
    void readsEveryCellAsWritten()
    {
        QFETCH(QString, file);
        QFile json(fixture(file.chopped(4) + QStringLiteral(".expected.json")));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonObject expected = QJsonDocument::fromJson(json.readAll()).object();
        const QJsonObject rows = expected.value(QStringLiteral("rows")).toObject();
        QVERIFY(!rows.isEmpty());

        XlsReader reader;
        QVERIFY(reader.open(fixture(file)));
        QCOMPARE(reader.rowCount(), unsigned(expected.value(QStringLiteral("lastRow")).toInt()));
        int checked = 0;
        for (unsigned row = kFirstTimetableRow; row <= reader.rowCount(); ++row) {
            const QJsonArray want = rows.value(QString::number(row)).toArray();
            for (unsigned short column = 1; column <= 4; ++column) {
                QVariant got;
                QVERIFY2(reader.cell(row, column, got), qPrintable(QStringLiteral("row %1 column %2").arg(row).arg(column)));
                const QJsonValue w = want.at(column - 1);
                const QVariant wantCell = w.isString() ? QVariant(w.toString()) : QVariant();
                QVERIFY2(got == wantCell, qPrintable(QStringLiteral("row %1 column %2: %3")
                                                        .arg(row).arg(column).arg(firstDifference(got, wantCell))));
                ++checked;
            }
        }
        QVERIFY(checked >= 4 * rows.size());
    }

    // Texts go on in CONTINUE records: in BIFF8 each starts with an option
    // byte of its own, so the characters may change between one and two
    // bytes there; rich-text and phonetic runs after the characters are
    // skipped; a text that does not fit its records is no text.
    void textsAcrossContinueRecords_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("texts");   // empty: the reading fails
        const QByteArray wideDe = QByteArray("d\0e\0", 4);
        QTest::newRow("one byte, then two") << record(0x00FC, QByteArray("\x05\x00\x00" "abc", 6))
                                                   + record(0x003C, QByteArray("\x01", 1) + wideDe)
                                            << QStringList{"abcde"};
        QTest::newRow("two bytes, then one")
            << record(0x00FC, QByteArray("\x04\x00\x01\x27\x06\x28\x06", 7)) + record(0x003C, QByteArray("\x00xy", 3))
            << QStringList{QString::fromUtf8("\xD8\xA7\xD8\xA8xy")};
        QTest::newRow("runs skipped")
            << record(0x00FC, QByteArray("\x02\x00\x0C\x01\x00\x03\x00\x00\x00" "ab", 11) + QByteArray(4, 'R'))
                   + record(0x003C, QByteArray("PPP\x01\x00\x00z", 7))
            << QStringList{"ab", "z"};
        QTest::newRow("two-byte character split") << record(0x00FC, QByteArray("\x02\x00\x01" "a", 4))
                                                         + record(0x003C, QByteArray("\x00\x01" "b\x00", 4))
                                                  << QStringList();
        QTest::newRow("count past the records") << record(0x00FC, QByteArray("\x09\x00\x00" "abc", 6)) << QStringList();
        QTest::newRow("no CONTINUE after") << record(0x00FC, QByteArray("\x05\x00\x00" "abc", 6))
                                                  + record(0x0204, QByteArray("\x00" "de", 3))
                                           << QStringList();
    }
    void textsAcrossContinueRecords()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, texts);
        Biff::Records records(stream);
        QVERIFY(records.next());
        Biff::Cursor cursor(records, 0);
        QStringList got;
        QString text;
        while (got.size() < qMax(1, texts.size()) && cursor.unicode(2, text))
            got << text;
        QCOMPARE(got, texts);
        if (!texts.isEmpty())
            QVERIFY(cursor.atEnd());
    }

    // Excel 5/95 text is in the workbook's code page; text that is not, or a
    // code page not known, fails rather than stage other letters.
    void codePages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("text");   // null: fails
        QTest::newRow("ASCII without a code page") << QByteArray("Jam 1") << 0 << "Jam 1";
        QTest::newRow("other bytes without one") << QByteArray("\xC9KSTRA") << 0 << QString();
        QTest::newRow("Western") << QByteArray("\xC9KSTRA") << 1252 << QString::fromUtf8("\xC3\x89KSTRA");
        QTest::newRow("Arabic") << QByteArray("\xC7\xE1") << 1256 << QString::fromUtf8("\xD8\xA7\xD9\x84");
        QTest::newRow("Japanese, two bytes a letter") << QByteArray("\x82\xA0") << 932 << QString::fromUtf8("\xE3\x81\x82");
        QTest::newRow("Macintosh") << QByteArray("\x83") << 32768 << QString::fromUtf8("\xC3\x89");
        QTest::newRow("byte the code page lacks") << QByteArray("a\x81") << 1252 << QString();
        QTest::newRow("unknown code page") << QByteArray("\xC9") << 12345 << QString();
        QTest::newRow("UTF-16 is no 8-bit code page") << QByteArray("\xC9") << 1200 << QString();
        QTest::newRow("half a Japanese letter") << QByteArray("\x82") << 932 << QString();
    }
    void codePages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        QFETCH(QString, text);
        QString got;
        const bool ok = Biff::CodePageText(bytes, quint16(codePage), got);
        QCOMPARE(ok, !text.isNull());
        if (ok)
            QCOMPARE(got, text);
    }

    void numberFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("kind");
        const int general = int(BiffCells::NumberKind::General), date = int(BiffCells::NumberKind::Date),
                  time = int(BiffCells::NumberKind::Time), both = int(BiffCells::NumberKind::DateTime);
        QTest::newRow("General") << "General" << general;
        QTest::newRow("decimals") << "#,##0.00" << general;
        QTest::newRow("h:mm:ss") << "h:mm:ss" << time;
        QTest::newRow("hh:mm AM/PM") << "hh:mm AM/PM" << time;
        const int elapsed = int(BiffCells::NumberKind::Elapsed);
        QTest::newRow("elapsed [h]:mm") << "[h]:mm" << elapsed;
        QTest::newRow("elapsed [mm]:ss") << "[mm]:ss" << elapsed;
        QTest::newRow("elapsed [h]:mm:ss") << "[h]:mm:ss" << elapsed;
        QTest::newRow("elapsed [hh]:mm") << "[HH]:MM" << elapsed;
        QTest::newRow("elapsed seconds alone") << "[ss]" << elapsed;
        QTest::newRow("elapsed after a colour") << "[Red][h]:mm" << elapsed;
        QTest::newRow("elapsed beside a date") << "d \"d\" [h]:mm" << elapsed;
        QTest::newRow("elapsed, text section after") << "[h]:mm;@" << elapsed;
        QTest::newRow("locale tag is no elapsed part") << "[$-409]h:mm AM/PM" << time;
        QTest::newRow("elapsed only in the second section") << "hh:mm;[h]:mm" << time;
        QTest::newRow("mm:ss") << "mm:ss" << time;
        QTest::newRow("month alone") << "mmm" << date;
        QTest::newRow("d/m/yyyy") << "d/m/yyyy" << date;
        QTest::newRow("m/d/yy h:mm") << "m/d/yy h:mm" << both;
        QTest::newRow("quoted letters") << "0 \"days hours\"" << general;
        QTest::newRow("escaped letter") << "0\\h" << general;
        QTest::newRow("colour") << "[Red]0.00" << general;
        QTest::newRow("second section ignored") << "0;hh:mm" << general;
    }
    void numberFormats()
    {
        QFETCH(QString, format);
        QFETCH(int, kind);
        QCOMPARE(int(BiffCells::KindOfFormat(format)), kind);
    }

    // Excel's built-in formats by number; those whose look depends on the
    // language Excel was made for give nothing.
    void builtinFormats_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("kind");   // -1: none
        QTest::newRow("0 General") << 0 << int(BiffCells::NumberKind::General);
        QTest::newRow("14 m/d/yy") << 14 << int(BiffCells::NumberKind::Date);
        QTest::newRow("20 h:mm") << 20 << int(BiffCells::NumberKind::Time);
        QTest::newRow("22 m/d/yy h:mm") << 22 << int(BiffCells::NumberKind::DateTime);
        QTest::newRow("45 mm:ss") << 45 << int(BiffCells::NumberKind::Time);
        QTest::newRow("46 [h]:mm:ss") << 46 << int(BiffCells::NumberKind::Elapsed);
        QTest::newRow("47 mm:ss.0") << 47 << int(BiffCells::NumberKind::Time);
        QTest::newRow("27, language-dependent") << 27 << -1;
        QTest::newRow("50, language-dependent") << 50 << -1;
    }
    void builtinFormats()
    {
        QFETCH(int, index);
        QFETCH(int, kind);
        const auto got = BiffCells::KindOfBuiltinFormat(index);
        QCOMPARE(got ? int(*got) : -1, kind);
    }

    // A formula's number in a date or time format reads as a constant cell
    // of that format does.
    void dateTimeText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("dates1904");
        QTest::addColumn<QString>("text");
        const int date = int(BiffCells::NumberKind::Date), time = int(BiffCells::NumberKind::Time),
                  both = int(BiffCells::NumberKind::DateTime), elapsed = int(BiffCells::NumberKind::Elapsed);
        QTest::newRow("noon") << 0.5 << time << false << "12:00:00";
        QTest::newRow("sum of day fractions") << 7 / 24.0 + 45 / 1440.0 << time << false << "07:45:00";
        QTest::newRow("rounded to the second") << (8 * 3600 + 29.6) / 86400.0 << time << false << "08:00:30";
        QTest::newRow("just before midnight") << 0.9999999 << time << false << "00:00:00";
        QTest::newRow("time of a date-time") << 43831.75 << both << false << "18:00:00";
        QTest::newRow("date") << 43831.0 << date << false << "2020-01-01";
        QTest::newRow("date, 1904 system") << 0.0 << date << true << "1904-01-01";
        QTest::newRow("first day") << 1.0 << date << false << "1900-01-01";
        QTest::newRow("before 1900-02-29") << 59.0 << date << false << "1900-02-28";
        QTest::newRow("after 1900-02-29") << 61.0 << date << false << "1900-03-01";
        // What a cell of such a format cannot show is no text at all.
        QTest::newRow("the 1900-02-29 that never was") << 60.0 << date << false << QString();
        QTest::newRow("day 0 as a date") << 0.25 << date << false << QString();
        QTest::newRow("negative time") << -0.25 << time << false << QString();
        QTest::newRow("past 9999") << 2958466.0 << both << false << QString();
        QTest::newRow("huge") << 1e300 << time << false << QString();
        // Elapsed time goes on past a day, as [h]:mm shows 1.75 as "42:00";
        // a plain time wraps, as the spreadsheets do too.
        QTest::newRow("elapsed half a day") << 0.5 << elapsed << false << "12:00:00";
        QTest::newRow("elapsed a day and three quarters") << 1.75 << elapsed << false << "42:00:00";
        QTest::newRow("plain time of the same wraps") << 1.75 << time << false << "18:00:00";
        QTest::newRow("elapsed ten days") << 10.0 << elapsed << false << "240:00:00";
        QTest::newRow("elapsed, 1904 dates alike") << 10.0 << elapsed << true << "240:00:00";
        QTest::newRow("elapsed under ten hours") << 0.25 << elapsed << false << "06:00:00";
        QTest::newRow("elapsed eighteen minutes") << 0.0125 << elapsed << false << "00:18:00";
        QTest::newRow("elapsed rounds up to a whole day") << 0.9999999 << elapsed << false << "24:00:00";
        QTest::newRow("elapsed million days") << 1e6 << elapsed << false << "24000000:00:00";
        QTest::newRow("elapsed last second before 10000")
            << 2958465.0 + 86399.0 / 86400 << elapsed << false << "71003183:59:59";
        QTest::newRow("elapsed past 9999") << 2958466.0 << elapsed << false << QString();
        QTest::newRow("elapsed huge") << 1e300 << elapsed << false << QString();
        QTest::newRow("elapsed negative") << -0.5 << elapsed << false << QString();
        QTest::newRow("elapsed NaN") << std::nan("") << elapsed << false << QString();
    }
    void dateTimeText()
    {
        QFETCH(double, value);
        QFETCH(int, kind);
        QFETCH(bool, dates1904);
        QFETCH(QString, text);
        QCOMPARE(XlsReader::DateTimeText(value, BiffCells::NumberKind(kind), dates1904), text);
    }

    // What the reader process sends reaches Velmor unchanged, however the
    // pipe cuts it, and anything else is refused.
    void sheetStreamRoundTrip()
    {
        const TimetableSheetRow sent{QStringLiteral(" Reguler "), QVariant(), QStringLiteral("a\nb s3: - end\n"),
                                     QString::fromUtf8("\xC3\x89 \xE2\x80\x94 07:00")};
        const QByteArray stream = SheetStream::Header(9) + SheetStream::Row(4, sent) + SheetStream::Row(9, {})
                                  + SheetStream::End();
        SheetStream::Decoder d;
        QStringList got;
        unsigned rows = 0, row = 0;
        TimetableSheetRow cells;
        for (char c : stream) {
            d.feed(QByteArray(1, c));
            for (;;) {
                const auto item = d.take(rows, row, cells);
                if (item == SheetStream::Decoder::NeedMore)
                    break;
                QVERIFY(item != SheetStream::Decoder::Bad);
                if (item == SheetStream::Decoder::Rows)
                    got << QStringLiteral("rows %1").arg(rows);
                else if (item == SheetStream::Decoder::Row)
                    got << QStringLiteral("%1:").arg(row)
                               + QStringList{show(cells.kategori), show(cells.hari), show(cells.jam), show(cells.jambunyi)}.join(u'|');
                else
                    got << QStringLiteral("end");
                if (item == SheetStream::Decoder::End)
                    break;
            }
        }
        QCOMPARE(got, QStringList({"rows 9", "4:" + show(sent.kategori) + "|<empty>|" + sent.jam.toString() + "|"
                                                 + sent.jambunyi.toString(),
                                   "9:<empty>|<empty>|<empty>|<empty>", "end"}));
    }

    void sheetStreamRefusesNonsense_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("no header") << QByteArray("rows 3\nend\n");
        QTest::newRow("other program's output") << QByteArray("Segmentation fault (core dumped)\n");
        QTest::newRow("no row count") << QByteArray("VELMOR-XLS 1\nrow 4 - - - -\n");
        QTest::newRow("length past the text") << QByteArray("VELMOR-XLS 1\nrows 4\nrow 4 s9:ab - - -\nend\n");
        QTest::newRow("huge length") << QByteArray("VELMOR-XLS 1\nrows 4\nrow 4 s99999999:x");
        QTest::newRow("five cells") << QByteArray("VELMOR-XLS 1\nrows 4\nrow 4 - - - - -\nend\n");
        QTest::newRow("unknown cell") << QByteArray("VELMOR-XLS 1\nrows 4\nrow 4 - - - n12\nend\n");
    }
    void sheetStreamRefusesNonsense()
    {
        QFETCH(QByteArray, stream);
        SheetStream::Decoder d;
        d.feed(stream);
        unsigned rows = 0, row = 0;
        TimetableSheetRow cells;
        SheetStream::Decoder::Item item;
        do
            item = d.take(rows, row, cells);
        while (item == SheetStream::Decoder::Rows);
        // Bad, or waiting for more that can never make it valid.
        QVERIFY(item == SheetStream::Decoder::Bad || item == SheetStream::Decoder::NeedMore);
        d.feed(QByteArrayLiteral("\nend\n"));
        QCOMPARE(d.take(rows, row, cells), SheetStream::Decoder::Bad);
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

    // A cell whose value the file does not hold (here a shared string that
    // is not there) is no empty cell and no guess: its row is left out with
    // the reason, and the rows before and after it are read.
    void unreadableCellCostsItsRow()
    {
        XlsReader reader;
        QVERIFY(reader.open(fixture(QStringLiteral("tak-terbaca.xls"))));
        QCOMPARE(timetableRows(reader),
                 QStringList({"Reguler|Senin|Jam 1|07:00:00", " Reguler |Senin|Jam 2|07:45", "Jum'at Pagi|jumat|Jam 3|8",
                              "<row 9 left out: column C: shared text 65535, which the workbook does not hold>",
                              QString::fromUtf8("\xC3\x89KSTRA|Kamis|JAM 2|7,5"), "Reguler|Senin|Jam 4| 13:00 "}));
        QVariant v;
        QVERIFY(reader.cell(9, 1, v));
        QCOMPARE(v, QVariant(QStringLiteral("Tidak Ada")));
        QVERIFY(!reader.cell(9, 2, v));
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

    // Damaged copies of real workbooks. One cut short anywhere is a failed
    // read, or (cut only in what follows the workbook stream) the whole
    // sheet, never a shorter timetable. One with bytes changed anywhere
    // either fails to open or is read row by row to its end, leaving out
    // the rows with a cell that cannot be read; none may crash or hang the
    // reader.
    void damagedWorkbooks_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *name : {"jadwal-biff5.xls", "jadwal-xlwt.xls", "rumus-lo.xls", "waktu-biff8.xls",
                                 "rusak-freexl.xls"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void damagedWorkbooks()
    {
        QFETCH(QString, file);
        QFile f(fixture(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray whole = f.readAll();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("damaged.xls"));
        // The rows read, "<not opened>" when the file does not open.
        auto read = [&](const QByteArray &bytes) {
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
                return QStringList{"<not written>"};
            out.close();
            XlsReader reader;
            if (!reader.open(path))
                return QStringList{"<not opened>"};
            return timetableRows(reader);
        };
        const QStringList undamaged = read(whole);
        for (int i = 0; i < 64; ++i) {
            const qsizetype cut = whole.size() * i / 64;
            const QStringList rows = read(whole.left(cut));
            QVERIFY2(rows == QStringList{"<not opened>"} || rows == undamaged,
                     qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
        QRandomGenerator rng(qHash(file));
        int opened = 0;
        for (int i = 0; i < 200; ++i) {
            QByteArray bytes = whole;
            for (int n = 1 + i % 4; n > 0; --n)
                bytes[rng.bounded(int(bytes.size()))] = char(rng.bounded(256));
            opened += read(bytes) != QStringList{"<not opened>"} ? 1 : 0;
        }
        if (undamaged != QStringList{"<not opened>"})
            QVERIFY(opened > 0);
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
