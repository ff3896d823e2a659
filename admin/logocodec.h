#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

// The school logo is stored as the bytes of one JPEG image.
namespace Logo {

// A decoded picture waiting to be stored.
struct Picture
{
    QImage image;
    // False when the picture came with no resolution unit (a JPEG whose JFIF
    // header gives none, a pasted bitmap): the stored JPEG then names none
    // either, instead of inventing the screen's.
    bool hasDensity = true;
};

// Older databases may hold the logo behind an 8-byte graphic-field header
// (count 1, type 256, length of the rest, little-endian); it is skipped.
QByteArray StripGraphicHeader(const QByteArray &stored);

// The picture of stored logo bytes; null when they are no JPEG (no error).
QImage DecodeStored(const QByteArray &stored);

// Reads a picture file chosen by the user, decoded at once; its extension
// names the picture type. Throws AppError with a readable text when the file
// cannot be read, its type is unknown or its contents are not of that type.
Picture LoadPictureFile(const QString &path);

// A fresh baseline JPEG of quality 80 with standard Huffman tables: one
// component for a grey picture, three for a colour one, the resolution kept
// as the JFIF density in dots per inch. Nothing else of the picture (no
// comment) goes into it.
QByteArray EncodeJpeg(const Picture &picture);

// The JFIF density unit of JPEG bytes (0 none, 1 per inch, 2 per cm), or -1
// when they carry no JFIF header.
int JfifDensityUnit(const QByteArray &jpeg);

} // namespace Logo
