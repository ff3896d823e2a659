#pragma once
#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

// The clock as both programs write it: "hh:mm:ss", 24-hour, ':' between.
QString ClockText(const QTime &t);

// The long time format used when a time is written back (the time shift).
QString LongTimeText(const QTime &t);

// The long weekday name ("dddd") of the system locale. The tool that makes the
// delivered database writes tmhari with this same function, so the runner's
// select of today's rows finds them.
QString LongDayName(const QDate &d);

// Reads a time text the way the old system's parser did: an optional AM/PM
// marker before or after, the hour, optionally ":" minutes, ":" seconds and
// "." milliseconds, blanks around the parts. With a marker the hour is 1..12.
std::optional<QTime> TryParseTime(const QString &text);

// As TryParseTime, but throws ConvertError "'<text>' is not a valid time".
QTime StrToTime(const QString &text);
