#pragma once
#include <QString>

// One key of an INI file, read and written the way Windows programs read and
// write such files: section and key names match without regard to case, the
// value is the rest of the line after '=', and a write changes that one line
// only, keeping every other line (comments, other keys, backslashes) as it
// stands, byte for byte, whatever its encoding and line ends. Files written by
// hand or by a Windows program stay intact.
QString ReadIniString(const QString &path, const QString &section, const QString &key,
                      const QString &defaultValue = QString());

// Creates the file when it is missing, but never its folder: false when the
// file cannot be written.
bool WriteIniString(const QString &path, const QString &section, const QString &key, const QString &value);

// A value's bytes as text: UTF-8 when they are valid UTF-8, otherwise the
// Windows-1252 code page, so a path written either way is found.
QString DecodeIniValue(const QByteArray &bytes);

// The same on a file's bytes (for callers that hold them already, and tests).
QString IniStringFromBytes(const QByteArray &bytes, const QString &section, const QString &key,
                           const QString &defaultValue = QString());
QByteArray IniBytesWithString(const QByteArray &bytes, const QString &section, const QString &key,
                              const QString &value);
