/*
 * Tests the time-text helpers. TryParseTime and StrToTime are a strict parser: it accepts optional
 * seconds, milliseconds, AM/PM and blanks around the text, and StrToTime throws ConvertError with
 * a fixed message on bad input. ParseTimeEntry reads what a user types into the ring-time field:
 * separators may be colons or dots, or left out in favour of bare digits, and no AM/PM is
 * accepted. ClockText writes HH:MM:SS. The tests also check that ClockText output reads back
 * through StrToTime to the same second, and that LongDayName gives seven different names.
 */
#include "apperror.h"
#include "timetext.h"

#include <QtTest>

class TstTimeText : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QTime>("expected");
        QTest::newRow("full") << "07:05:09" << true << QTime(7, 5, 9);
        QTest::newRow("no seconds") << "12:00" << true << QTime(12, 0, 0);
        QTest::newRow("hour only") << "7" << true << QTime(7, 0, 0);
        QTest::newRow("single digits") << "7:5:9" << true << QTime(7, 5, 9);
        // The digits after the dot are read as a count of milliseconds, not as a fraction: ".5" is
        // 5 ms, not 500.
        QTest::newRow("milliseconds") << "12:00:00.5" << true << QTime(12, 0, 0, 5);
        QTest::newRow("milliseconds 3 digits") << "12:00:00.250" << true << QTime(12, 0, 0, 250);
        QTest::newRow("trailing blanks") << "10:00:00   " << true << QTime(10, 0, 0);
        QTest::newRow("leading blanks") << "  10:00" << true << QTime(10, 0, 0);
        QTest::newRow("PM after") << "1:30 PM" << true << QTime(13, 30, 0);
        QTest::newRow("pm lower case") << "1:30pm" << true << QTime(13, 30, 0);
        QTest::newRow("AM before") << "AM 11:15" << true << QTime(11, 15, 0);
        // 12 AM is hour 0 and 12 PM is hour 12; every other hour with PM gets 12 added.
        QTest::newRow("12 AM is midnight") << "12:00 AM" << true << QTime(0, 0, 0);
        QTest::newRow("12 PM is noon") << "12:00:00 PM" << true << QTime(12, 0, 0);
        QTest::newRow("end of day") << "23:59:59" << true << QTime(23, 59, 59);
        QTest::newRow("empty") << "" << false << QTime();
        QTest::newRow("blanks only") << "   " << false << QTime();
        QTest::newRow("hour 24") << "24:00:00" << false << QTime();
        QTest::newRow("minute 60") << "10:60" << false << QTime();
        QTest::newRow("second 60") << "10:00:60" << false << QTime();
        // Milliseconds above 999 are refused.
        QTest::newRow("ms 1000") << "10:00:00.1000" << false << QTime();
        // With AM or PM, the hour must lie from 1 to 12, so 13 PM and 0 AM are refused.
        QTest::newRow("PM with hour 13") << "13:00 PM" << false << QTime();
        QTest::newRow("AM with hour 0") << "0:30 AM" << false << QTime();
        QTest::newRow("letters") << "abc" << false << QTime();
        QTest::newRow("trailing junk") << "10:00x" << false << QTime();
        QTest::newRow("dangling separator") << "10:" << false << QTime();
        // StrToTime accepts only ':' between hour, minute and second, while ParseTimeEntry also
        // accepts '.'.
        QTest::newRow("dot instead of colon") << "10.30" << false << QTime();
        // A millisecond part is taken only after a seconds part.
        QTest::newRow("ms without seconds") << "10:30.5" << false << QTime();
        QTest::newRow("four parts") << "10:00:00:00" << false << QTime();
        QTest::newRow("negative") << "-1:00" << false << QTime();
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QTime, expected);
        // Both entry points get the same text. On valid input they must agree, and on invalid
        // input StrToTime must throw.
        const auto t = TryParseTime(text);
        QCOMPARE(t.has_value(), valid);
        if (valid) {
            QCOMPARE(*t, expected);
            QCOMPARE(StrToTime(text), expected);
        } else {
            try {
                StrToTime(text);
                QFAIL("no failure");
            } catch (const ConvertError &e) {
                // The message quotes the text exactly as given, blanks included.
                QCOMPARE(e.text(), QStringLiteral("'%1' is not a valid time").arg(text));
            }
        }
    }

    // What a user types into the ring-time field, and the time it means.
    void entry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("expected");   // invalid: not a time
        QTest::newRow("H:MM") << "7:05" << QTime(7, 5, 0);
        QTest::newRow("HH:MM") << "07:05" << QTime(7, 5, 0);
        QTest::newRow("H.MM") << "7.05" << QTime(7, 5, 0);
        // Without separators, the digit count decides the split: 4 digits give HHMM, so "0705" is
        // 07:05.
        QTest::newRow("HHMM") << "0705" << QTime(7, 5, 0);
        // 3 digits give HMM: "705" splits as 7 and 05.
        QTest::newRow("HMM") << "705" << QTime(7, 5, 0);
        QTest::newRow("H:MM:SS") << "7:05:30" << QTime(7, 5, 30);
        QTest::newRow("HH:MM:SS") << "07:05:00" << QTime(7, 5, 0);
        QTest::newRow("H.MM.SS") << "7.05.30" << QTime(7, 5, 30);
        // 6 digits give HHMMSS and 5 give HMMSS, so "70530" splits as 7, 05, 30.
        QTest::newRow("HHMMSS") << "070530" << QTime(7, 5, 30);
        QTest::newRow("HMMSS") << "70530" << QTime(7, 5, 30);
        QTest::newRow("one-digit minutes") << "13:5" << QTime(13, 5, 0);
        QTest::newRow("one-digit everything") << "7:5:9" << QTime(7, 5, 9);
        QTest::newRow("hour only") << "7" << QTime(7, 0, 0);
        // One or two digits alone are the hour.
        QTest::newRow("two-digit hour only") << "13" << QTime(13, 0, 0);
        QTest::newRow("blanks around") << "  13:45 \t" << QTime(13, 45, 0);
        QTest::newRow("midnight") << "0:00" << QTime(0, 0, 0);
        QTest::newRow("last second") << "23:59:59" << QTime(23, 59, 59);
        QTest::newRow("hour 24") << "24:00" << QTime();
        QTest::newRow("25:00") << "25:00" << QTime();
        QTest::newRow("7:61") << "7:61" << QTime();
        QTest::newRow("second 60") << "7:00:60" << QTime();
        // "0760" splits as 07 and 60, and minute 60 is out of range.
        QTest::newRow("HHMM out of range") << "0760" << QTime();
        QTest::newRow("letters") << "abc" << QTime();
        QTest::newRow("empty") << "" << QTime();
        QTest::newRow("blanks only") << "   " << QTime();
        QTest::newRow("dangling separator") << "7:" << QTime();
        QTest::newRow("leading separator") << ":05" << QTime();
        QTest::newRow("double separator") << "7::05" << QTime();
        // With separators, each part has one or two digits; "005" is refused.
        QTest::newRow("three-digit part") << "7:005" << QTime();
        QTest::newRow("four parts") << "7:05:00:00" << QTime();
        // Seven digits fit no split.
        QTest::newRow("seven digits") << "0705300" << QTime();
        QTest::newRow("blank inside") << "7 05" << QTime();
        // Unlike StrToTime, the entry form takes no AM/PM marker.
        QTest::newRow("PM marker") << "7:05 PM" << QTime();
        QTest::newRow("negative") << "-7:05" << QTime();
        // Only ASCII digits are accepted, and only ':' or '.' as separators; other digits or a
        // full-width colon are refused.
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0667:\u0660\u0665") << QTime();
        QTest::newRow("full-width colon") << QString::fromUtf8("7\uff1a05") << QTime();
    }
    void entry()
    {
        QFETCH(QString, text);
        QFETCH(QTime, expected);
        const auto t = ParseTimeEntry(text);
        QCOMPARE(t.has_value(), expected.isValid());
        if (t) {
            QCOMPARE(*t, expected);
            // The clock text of what was typed reads back to the same second.
            QCOMPARE(StrToTime(ClockText(*t)), expected);
        }
    }

    void clockText()
    {
        QCOMPARE(ClockText(QTime(7, 5, 9)), QStringLiteral("07:05:09"));
        // Milliseconds are dropped, not rounded: 23:00:00.999 is written as "23:00:00".
        QCOMPARE(ClockText(QTime(23, 0, 0, 999)), QStringLiteral("23:00:00"));
        // What the clock writes, the parser reads back to the same second.
        for (int s = 0; s < 86400; s += 3607) {
            // s steps by 3607 seconds (one hour and seven seconds), so the 24 samples from 0 to
            // 82961 cover every hour from 0 to 23 with varied seconds.
            const QTime t = QTime(0, 0).addSecs(s);
            QCOMPARE(StrToTime(ClockText(t)), t);
        }
    }

    void dayNamesDistinct()
    {
        // 2024-01-01 plus 0 to 6 days covers each weekday once, so seven distinct names means no
        // two weekdays share a name.
        QSet<QString> names;
        for (int i = 0; i < 7; ++i)
            names.insert(LongDayName(QDate(2024, 1, 1).addDays(i)));
        QCOMPARE(names.size(), 7);
    }
};

QTEST_GUILESS_MAIN(TstTimeText)
#include "tst_timetext.moc"
