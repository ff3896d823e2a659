#pragma once
#include "logocodec.h"
#include "browseedit.h"
#include "patternform.h"

class QLabel;
class QPushButton;

// The editable logo: the picture the user sees and that Simpan stores. It
// holds either the stored logo's own JPEG bytes (written back unchanged), a
// picture loaded from a file or pasted (encoded afresh when stored), or
// nothing. While enabled it answers the usual clipboard keys.
class TLogoImage : public QWidget
{
    Q_OBJECT
public:
    explicit TLogoImage(QWidget *parent = nullptr);

    // The stored value of `logo`; bytes that are no JPEG leave it empty.
    void setStored(const QByteArray &stored);
    // The picture of another logo image, with the same bytes behind it.
    void assign(const TLogoImage &other);
    void setPicture(const Logo::Picture &picture);
    void clear();

    bool isEmpty() const { return m_image.isNull(); }
    const QImage &image() const { return m_image; }
    // What Simpan writes into `logo`: empty without a picture, the held JPEG
    // bytes, or a fresh JPEG of a loaded picture (encoded once, then held).
    QByteArray jpegBytes();

    void copyToClipboard() const;
    void cutToClipboard();
    void pasteFromClipboard();

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QImage m_image;
    QByteArray m_jpeg;        // the bytes behind m_image; empty until encoded
    Logo::Picture m_loaded;   // a loaded or pasted picture not yet encoded
};

// "Identitas": the school's identity row of tidentitas with its logo.
class Tfidentitas : public TPatternForm
{
    Q_OBJECT
public:
    explicit Tfidentitas(QWidget *parent = nullptr);
    ~Tfidentitas() override;

    Query ADOQuery1;

    TDbEdit *cxDBTextEdit1 = nullptr;   // nis
    TDbEdit *cxDBTextEdit2 = nullptr;   // nama
    TDbEdit *cxDBTextEdit3 = nullptr;   // alamat
    TDbEdit *cxDBTextEdit4 = nullptr;   // notelp
    TLogoImage *cxDBImage1 = nullptr;   // the stored logo, beneath cxImage1
    TLogoImage *cxImage1 = nullptr;     // the editable logo
    QPushButton *RzBitBtn1 = nullptr;   // Open

public slots:
    void RzBitBtn1Click();

protected:
    void FormShow() override;

private:
    void DataSource1StateChange(bool editing);
    void ConnectionFailed();

    bool m_showing = false;
};

// The window made at start-up; it lives until the program ends.
extern Tfidentitas *fidentitas;
