#pragma once
#include <QByteArray>
#include <QImage>
#include <QWidget>

// A picture control that keeps the exact bytes of the last file it read and
// draws them at the picture's own size, centred and clipped, never stretched.
// Bytes that decode to no picture draw nothing and raise nothing.
class OfficeImage : public QWidget
{
    Q_OBJECT
public:
    explicit OfficeImage(QWidget *parent = nullptr);

    // Reads the whole file. On success its bytes replace the held ones; on any
    // failure the picture turns blank but keeps the bytes it held.
    bool loadFromFile(const QString &path);
    // Writes the held bytes (none: an empty file). False when that fails.
    bool saveToFile(const QString &path) const;

    // Blank: draws nothing, keeps the bytes.
    void clear();
    bool isEmpty() const { return m_empty; }
    const QByteArray &bytes() const { return m_bytes; }
    // The decoded picture; null when blank or the bytes are no picture.
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QByteArray m_bytes;
    QImage m_image;
    bool m_empty = true;
};
