#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// An .xls workbook built record by record, BIFF8 or BIFF5 (Excel 5/95), with
// one worksheet: for cells that no spreadsheet program writes, so that a test
// can put exactly one odd cell among good ones.
class BiffBook
{
public:
    explicit BiffBook(int version = 8);

    // Excel 5/95 text is in this code page; a book has none unless set.
    void setCodePage(quint16 codePage);
    // A custom number format; returns its format number.
    int addFormat(const QString &format);
    // A cell format showing numbers in the format numbered `format`
    // (custom or built-in); returns the cell format's index. Index 0 is
    // General.
    int addXf(int format);

    // Cells of the worksheet, at 0-based rows and columns.
    void text(int row, int column, const QString &text);
    // Excel 5/95 text as bytes in the book's code page.
    void textBytes(int row, int column, const QByteArray &bytes);
    void number(int row, int column, double value, int xf);
    // Any record of the worksheet, as it is.
    void record(quint16 id, const QByteArray &body);

    // The row, column and cell format that begin every cell record.
    static QByteArray CellHead(int row, int column, int xf);
    static QByteArray U16(int v);
    static QByteArray U32(quint32 v);
    static QByteArray F64(double v);

    // The workbook stream, and a compound file that holds it.
    QByteArray stream() const;
    QByteArray file() const;
    // Any workbook stream in a compound file, named as a BIFF `version`
    // book names it.
    static QByteArray InCompoundFile(const QByteArray &stream, int version);
    bool save(const QString &path) const;

private:
    QByteArray shortText(const QString &text) const;

    int m_version;
    quint16 m_codePage = 0;
    QList<QByteArray> m_formats;
    QList<QByteArray> m_xfs;
    QByteArray m_cells;
    int m_nextFormat = 164;
};
