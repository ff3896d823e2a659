#include "logocodec.h"
#include "apperror.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

namespace Logo {

namespace {

// Offset of the JFIF APP0 segment (its FF E0 marker), or -1. Only the
// markers before the first scan are looked at.
qsizetype FindJfif(const QByteArray &jpeg)
{
    if (!jpeg.startsWith("\xFF\xD8"))
        return -1;
    const auto *p = reinterpret_cast<const uchar *>(jpeg.constData());
    qsizetype i = 2;
    while (i + 4 <= jpeg.size() && p[i] == 0xFF) {
        const uchar marker = p[i + 1];
        if (marker == 0xDA || marker == 0xD9)
            break;
        const int len = qFromBigEndian<quint16>(p + i + 2);
        if (marker == 0xE0 && len >= 16 && i + 2 + len <= jpeg.size()
            && jpeg.mid(i + 4, 5) == QByteArray("JFIF\0", 5))
            return i;
        i += 2 + len;
    }
    return -1;
}

bool IsGrey(const QImage &image)
{
    return image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16
        || (image.format() == QImage::Format_Indexed8 && image.isGrayscale());
}

} // namespace

QByteArray StripGraphicHeader(const QByteArray &stored)
{
    if (stored.size() < 8)
        return stored;
    const auto *p = reinterpret_cast<const uchar *>(stored.constData());
    const bool header = qFromLittleEndian<quint16>(p) == 1 && qFromLittleEndian<quint16>(p + 2) == 256
        && qFromLittleEndian<quint32>(p + 4) == quint32(stored.size() - 8);
    return header ? stored.mid(8) : stored;
}

QImage DecodeStored(const QByteArray &stored)
{
    const QByteArray jpeg = StripGraphicHeader(stored);
    if (!jpeg.startsWith("\xFF\xD8"))
        return {};
    return QImage::fromData(jpeg, "JPEG");
}

int JfifDensityUnit(const QByteArray &jpeg)
{
    const qsizetype at = FindJfif(jpeg);
    return at < 0 ? -1 : int(uchar(jpeg.at(at + 11)));
}

Picture LoadPictureFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(QFileInfo(path).absoluteFilePath(), f.errorString()));
    const QByteArray bytes = f.readAll();
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    // The extension names the picture type: a .jpg file is decoded as JPEG
    // whatever its bytes look like, and an unknown extension is refused.
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    const QByteArray format = (suffix == "jpg" || suffix == "jpeg") ? QByteArray("jpeg") : suffix;
    if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format))
        throw AppError(QStringLiteral("Unknown picture file extension (.%1)").arg(QString::fromLatin1(suffix)));
    QImageReader reader(&buf, format);
    // A file named .jpg must be a JPEG: no guessing its type from the contents.
    reader.setAutoDetectImageFormat(false);
    Picture pic;
    pic.image = reader.read();
    if (pic.image.isNull())
        throw AppError(QStringLiteral("The file \"%1\" is not a valid %2 picture: %3")
                           .arg(QFileInfo(path).fileName(), QString::fromLatin1(format).toUpper(), reader.errorString()));
    if (format == "jpeg")
        pic.hasDensity = JfifDensityUnit(bytes) > 0;
    return pic;
}

QByteArray EncodeJpeg(const Picture &picture)
{
    const QImage &image = picture.image;
    if (image.isNull())
        return {};
    // A grey-scale picture stays one component; every other picture is
    // written from 24-bit RGB. The conversion also leaves the picture's texts
    // behind, which the writer would otherwise store as comments.
    QImage src(image.size(), IsGrey(image) ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    src.setDotsPerMeterX(image.dotsPerMeterX());
    src.setDotsPerMeterY(image.dotsPerMeterY());
    const QImage pixels = image.convertToFormat(src.format());
    for (int y = 0; y < src.height(); ++y)
        memcpy(src.scanLine(y), pixels.constScanLine(y), size_t(src.bytesPerLine()));

    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.setQuality(80);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(src))
        throw AppError(QStringLiteral("The logo could not be encoded: %1").arg(writer.errorString()));
    // The density always in dots per inch (the writer would choose dots per
    // cm for some resolutions); no unit: 1:1, as the JPEG library's default.
    const qsizetype at = FindJfif(out);
    if (at >= 0) {
        const auto dpi = [](int dpm) { return quint16(qBound(1, qRound(dpm * 0.0254), 65535)); };
        uchar density[5] = {0, 0, 1, 0, 1};
        if (picture.hasDensity) {
            density[0] = 1;
            qToBigEndian<quint16>(dpi(image.dotsPerMeterX()), density + 1);
            qToBigEndian<quint16>(dpi(image.dotsPerMeterY()), density + 3);
        }
        out.replace(at + 11, 5, QByteArray(reinterpret_cast<const char *>(density), 5));
    }
    return out;
}

} // namespace Logo
