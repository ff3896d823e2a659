#pragma once
#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

// The clock as both programs write it: "hh:mm:ss", 24-hour, ':' between; also
// the form in which a time is written back (the time shift).
QString ClockText(const QTime &t);

// The long weekday name ("dddd") of the system locale. The tool that makes the
// delivered database writes tmhari with this same function, so the runner's
// select of today's rows finds them.
QString LongDayName(const QDate &d);

// Reads a stored time text: an optional AM/PM
// marker before or after, the hour, optionally ":" minutes, ":" seconds and
// "." milliseconds, blanks around the parts. With a marker the hour is 1..12.
std::optional<QTime> TryParseTime(const QString &text);

// As TryParseTime, but throws ConvertError "'<text>' is not a valid time".
QTime StrToTime(const QString &text);

// Reads a ring time as people type one into a time field: "7:05", "07:05",
// "7.05", "0705" and "705" are 07:05:00, "7:05:30" and "070530" 07:05:30,
// "13:5" 13:05:00, "7" 07:00:00. ':' or '.' separate hours, minutes and
// seconds, each of one or two digits; without a separator the digits are read
// as H, HH, HMM, HHMM, HMMSS or HHMMSS. Blanks around the text are ignored.
// Anything else, or a value out of range (hour 0..23, minutes and seconds
// 0..59), is not a time.
std::optional<QTime> ParseTimeEntry(const QString &text);
