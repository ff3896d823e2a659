/*
 * Implements OfficeImage. Loading keeps both the raw file bytes and a decoded copy, saving writes
 * those bytes back unchanged, and painting draws the decoded copy.
 */
#include "officeimage.h"

#include <QFile>
#include <QPainter>

OfficeImage::OfficeImage(QWidget *parent) : QWidget(parent) {}

bool OfficeImage::loadFromFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        clear();
        return false;
    }
    m_bytes = f.readAll();
    m_empty = false;
    // Bytes that do not decode leave m_image null while m_empty is false, so paintEvent draws
    // nothing.
    m_image = QImage::fromData(m_bytes);
    update();
    return true;
}

void OfficeImage::clear()
{
    m_empty = true;
    m_image = QImage();
    update();
}

bool OfficeImage::saveToFile(const QString &path) const
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure.
    return f.write(m_bytes) == m_bytes.size() && f.flush();
}

void OfficeImage::paintEvent(QPaintEvent *)
{
    if (m_empty || m_image.isNull())
        return;
    QPainter p(this);
    p.setClipRect(rect());
    // A picture larger than the widget gets negative offsets, so its middle shows and the clip
    // cuts its edges.
    const QPoint topLeft((width() - m_image.width()) / 2, (height() - m_image.height()) / 2);
    p.drawImage(topLeft, m_image);
}
