#include "logocodec.h"
#include "apperror.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

namespace Logo {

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

QImage LoadPictureFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(QFileInfo(path).absoluteFilePath(), f.errorString()));
    const QByteArray bytes = f.readAll();
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    // The extension names the picture type, as the old loader chose its
    // picture class by it.
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    const QByteArray format = (suffix == "jpg" || suffix == "jpeg") ? QByteArray("jpeg") : suffix;
    if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format))
        throw AppError(QStringLiteral("Unknown picture file extension (.%1)").arg(QString::fromLatin1(suffix)));
    QImageReader reader(&buf, format);
    QImage img = reader.read();
    if (img.isNull())
        throw AppError(QStringLiteral("The file \"%1\" is not a valid %2 picture: %3")
                           .arg(QFileInfo(path).fileName(), QString::fromLatin1(format).toUpper(), reader.errorString()));
    return img;
}

QByteArray EncodeJpeg(const QImage &image)
{
    if (image.isNull())
        return {};
    QImage src = image;
    // A grey-scale file decodes to grey pixels and stays one component; every
    // other picture is written from 24-bit RGB.
    if (src.format() == QImage::Format_Grayscale16)
        src = src.convertToFormat(QImage::Format_Grayscale8);
    else if (src.format() != QImage::Format_Grayscale8)
        src = src.convertToFormat(QImage::Format_RGB888);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.setQuality(80);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(src))
        throw AppError(QStringLiteral("The logo could not be encoded: %1").arg(writer.errorString()));
    return out;
}

} // namespace Logo
