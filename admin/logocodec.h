#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

// The school logo is stored as the bytes of one JPEG image.
namespace Logo {

// Older databases may hold the logo behind an 8-byte graphic-field header
// (count 1, type 256, length of the rest, little-endian); it is skipped.
QByteArray StripGraphicHeader(const QByteArray &stored);

// The picture of stored logo bytes; null when they are no JPEG (no error).
QImage DecodeStored(const QByteArray &stored);

// Reads a picture file chosen by the user, decoded at once. Throws AppError
// with a readable text when the file cannot be read or decoded.
QImage LoadPictureFile(const QString &path);

// A fresh baseline JPEG of quality 80: one component for a grey picture,
// three for a colour one, the resolution kept as the JFIF density.
QByteArray EncodeJpeg(const QImage &image);

} // namespace Logo
