/*
 * Implements an editable logo picture and the "Identitas" form, which edits the one row of
 * tidentitas along with its logo. TLogoImage keeps a QImage. Behind it sits either the stored JPEG
 * bytes or a loaded or pasted picture, which jpegBytes encodes only when asked. When the form
 * shows, it opens the query and decodes the stored logo into the hidden cxDBImage1, then copies
 * that into the editable cxImage1. The pattern's fill step writes cxImage1's bytes back into
 * `logo`. The pattern's edit-area callback enables the editors only while editing, and a
 * connection failure closes the form.
 */
#include "uidentitas.h"
#include "forminstance.h"
#include "uifont.h"

#include "umain.h"
#include "umodul.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

// The first Tfidentitas built registers itself here, and its destructor passes it to
// ReleaseInstance.
Tfidentitas *fidentitas = nullptr;

// ---------------------------------------------------------------- TLogoImage

TLogoImage::TLogoImage(QWidget *parent) : QWidget(parent)
{
    // The widget needs key focus so that keyPressEvent receives the clipboard shortcuts.
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void TLogoImage::setStored(const QByteArray &stored)
{
    const QImage image = Logo::DecodeStored(stored);
    // If the bytes cannot be decoded, the old picture is dropped rather than kept.
    if (image.isNull()) {
        clear();
        return;
    }
    m_image = image;
    // The stored bytes are kept so that jpegBytes hands them back unchanged. Resetting m_loaded
    // keeps jpegBytes from encoding again.
    m_jpeg = Logo::StripGraphicHeader(stored);
    m_loaded = {};
    update();
}

void TLogoImage::assign(const TLogoImage &other)
{
    // All three fields are copied, so the copy writes back exactly the bytes the source would.
    m_image = other.m_image;
    m_jpeg = other.m_jpeg;
    m_loaded = other.m_loaded;
    update();
}

void TLogoImage::setPicture(const Logo::Picture &picture)
{
    m_image = picture.image;
    // Clearing m_jpeg makes the next jpegBytes call encode this picture.
    m_jpeg.clear();
    m_loaded = picture;
    update();
}

void TLogoImage::clear()
{
    m_image = QImage();
    m_jpeg.clear();
    m_loaded = {};
    update();
}

QByteArray TLogoImage::jpegBytes()
{
    if (m_image.isNull())
        return {};
    if (m_jpeg.isEmpty()) {
        // Whatever picture type it came from, it is stored as JPEG, so the
        // next showing can show it again.
        m_jpeg = Logo::EncodeJpeg(m_loaded);
        // Once encoded, m_jpeg is non-empty, so later calls return it without encoding again.
        m_loaded = {};
    }
    return m_jpeg;
}

void TLogoImage::copyToClipboard() const
{
    if (!m_image.isNull())
        QGuiApplication::clipboard()->setImage(m_image);
}

void TLogoImage::cutToClipboard()
{
    // A cut is a copy followed by clear, so nothing is lost if the copy happens first.
    copyToClipboard();
    clear();
}

void TLogoImage::pasteFromClipboard()
{
    const QImage image = QGuiApplication::clipboard()->image();
    // A pasted bitmap brings no resolution of its own.
    if (!image.isNull())
        setPicture({image, false});
}

void TLogoImage::keyPressEvent(QKeyEvent *e)
{
    // Only Shift, Ctrl and Alt are compared, and a shortcut needs exactly one of them. So Ctrl+C
    // copies, but Ctrl+Shift+C falls through to QWidget.
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = e->key();
    const bool ctrl = mods == Qt::ControlModifier;
    const bool shift = mods == Qt::ShiftModifier;
    if ((ctrl && key == Qt::Key_C) || (ctrl && key == Qt::Key_Insert))
        copyToClipboard();
    else if ((ctrl && key == Qt::Key_X) || (shift && key == Qt::Key_Delete))
        cutToClipboard();
    else if ((ctrl && key == Qt::Key_V) || (shift && key == Qt::Key_Insert))
        pasteFromClipboard();
    else
        return QWidget::keyPressEvent(e);
    // This is reached only for a handled shortcut; other keys returned early through the base
    // class.
    e->accept();
}

void TLogoImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A disabled widget is filled with the window colour, so it looks inactive outside edit mode.
    p.fillRect(rect(), isEnabled() ? palette().base() : palette().window());
    p.setPen(palette().mid().color());
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_image.isNull())
        return;
    // Stretched to the control, keeping the picture's proportions.
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    // For example, a 200x100 image in the 131x111 cxImage1 has an inner area of 129x109. It scales
    // to 129x64, so the target is x = 1 and y = 1 + (109 - 64) / 2 = 23.
    const QSize size = m_image.size().scaled(inner.size(), Qt::KeepAspectRatio);
    const QRect target(inner.x() + (inner.width() - size.width()) / 2, inner.y() + (inner.height() - size.height()) / 2,
                       size.width(), size.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_image);
}

// ---------------------------------------------------------------- Tfidentitas

namespace {

TPatternForm::Look IdentitasLook()
{
    TPatternForm::Look look;
    look.caption = QStringLiteral("Identitas");
    look.heading = QStringLiteral("Identitas");
    look.line = QStringLiteral("Untuk Mensetting Identitas");
    look.client = QSize(593, 277);
    look.gradientEnd = 174;
    look.headingPx = 13;
    look.headingItalic = false;
    look.linePx = 11;
    look.lineItalic = false;
    return look;
}

QFrame *Separator(QWidget *parent, int y)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // Each separator spans 573 pixels from x = 10, leaving a 10-pixel margin on each side of the
    // client area.
    line->setGeometry(10, y, 573, 2);
    return line;
}

} // namespace

Tfidentitas::Tfidentitas(QWidget *parent)
    : TPatternForm(IdentitasLook(), parent), ADOQuery1(ModuleConnection(), this)
{
    setObjectName(QStringLiteral("fidentitas"));
    ADOQuery1.setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery1.setSql(QStringLiteral("select * from tidentitas"));
    if (!fidentitas)
        fidentitas = this;

    AdvShapeButton1->resize(48, 41);
    Separator(RzPanel1, 54);
    Separator(RzPanel1, 220);

    // The bound image lies beneath the editable one and is never seen.
    cxDBImage1 = new TLogoImage(RzPanel1);
    cxDBImage1->setObjectName(QStringLiteral("cxDBImage1"));
    cxDBImage1->setGeometry(44, 66, 61, 53);
    cxDBImage1->setFocusPolicy(Qt::NoFocus);
    cxImage1 = new TLogoImage(RzPanel1);
    cxImage1->setObjectName(QStringLiteral("cxImage1"));
    cxImage1->setGeometry(44, 66, 131, 111);
    RzBitBtn1 = makeButton(RzPanel1, QStringLiteral("RzBitBtn1"), QStringLiteral("Open"), QRect(44, 181, 79, 31), 11);

    const QFont font11 = PixelFont(QStringLiteral("Verdana"), 11);
    const struct
    {
        const char *name;
        const char *field;
        const char *label;
    } fields[] = {{"cxDBTextEdit1", "nis", "NIS :"},
                  {"cxDBTextEdit2", "nama", "Nama Sekolah :"},
                  {"cxDBTextEdit3", "alamat", "Alamat :"},
                  {"cxDBTextEdit4", "notelp", "No. Telp :"}};
    TDbEdit **edits[] = {&cxDBTextEdit1, &cxDBTextEdit2, &cxDBTextEdit3, &cxDBTextEdit4};
    for (int i = 0; i < 4; ++i) {
        // Rows are 38 pixels apart, with the edit 16 pixels below its label. For i = 3, the label
        // is at y 176 and the edit at y 192.
        const int y = 62 + i * 38;
        auto *label = new QLabel(QString::fromLatin1(fields[i].label), RzPanel1);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setFont(font11);
        label->setGeometry(192, y, 363, 15);
        auto *edit = new TDbEdit(&ADOQuery1, QString::fromLatin1(fields[i].field), RzPanel1);
        edit->setObjectName(QString::fromLatin1(fields[i].name));
        edit->setFont(font11);
        edit->setFrame(false);
        // 50 characters is the longest text any of the four edits accepts.
        edit->setMaxLength(50);
        edit->setGeometry(192, y + 16, 363, 19);
        *edits[i] = edit;
    }

    btnedit = makeButton(RzPanel1, QStringLiteral("btnedit"), QStringLiteral("&Edit"), QRect(22, 233, 79, 31));
    // Edit and Simpan share one rectangle. The pattern receives them in separate button sets, one
    // for browsing and one for editing.
    btnsimpan = makeButton(RzPanel1, QStringLiteral("btnsimpan"), QStringLiteral("&Simpan"), QRect(22, 233, 79, 31));
    btnbatal = makeButton(RzPanel1, QStringLiteral("btnbatal"), QStringLiteral("&Batal"), QRect(104, 232, 79, 31));
    btnkeluar = makeButton(RzPanel1, QStringLiteral("btnkeluar"), QStringLiteral("&Keluar"), QRect(494, 234, 79, 31));

    Pattern = new TBrowseEdit(&ADOQuery1, this);
    Pattern->setEditArea([this](bool editing) { DataSource1StateChange(editing); });
    Pattern->setButtons({btnedit, btnkeluar}, {btnsimpan, btnbatal, btnkeluar});
    Pattern->setEnterKeys(false);
    Pattern->setFailureHandler([this](const AppError &) { ConnectionFailed(); });
    // With no picture, jpegBytes is empty and `logo` is set to a null QVariant instead of empty
    // bytes.
    Pattern->steps.fill = [this](bool) {
        const QByteArray jpeg = cxImage1->jpegBytes();
        ADOQuery1.setValue(QStringLiteral("logo"), jpeg.isEmpty() ? QVariant() : QVariant(jpeg));
    };

    connect(btnedit, &QPushButton::clicked, this, &Tfidentitas::btneditClick);
    connect(btnsimpan, &QPushButton::clicked, this, &Tfidentitas::btnsimpanClick);
    connect(btnbatal, &QPushButton::clicked, this, &Tfidentitas::btnbatalClick);
    connect(btnkeluar, &QPushButton::clicked, this, &Tfidentitas::btnkeluarClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfidentitas::RzBitBtn1Click);
}

Tfidentitas::~Tfidentitas()
{
    ReleaseInstance(fidentitas, this);
}

void Tfidentitas::DataSource1StateChange(bool editing)
{
    // The hidden cxDBImage1 is left out, so it stays disabled and only cxImage1 can be edited.
    for (QWidget *w : std::initializer_list<QWidget *>{cxDBTextEdit1, cxDBTextEdit2, cxDBTextEdit3, cxDBTextEdit4,
                                                        cxImage1, RzBitBtn1})
        w->setEnabled(editing);
}

void Tfidentitas::ConnectionFailed()
{
    ShowConnectionLost();
    // While the window is still appearing it closes right after.
    if (m_showing)
        QTimer::singleShot(0, this, [this] { leave(); });
    else
        leave();
}

void Tfidentitas::FormShow()
{
    // ConnectionFailed reads this flag, which is set only while the guarded load runs.
    m_showing = true;
    Pattern->guarded([this] {
        OpenQuery(ADOQuery1, QStringLiteral("select * from tidentitas"));
        // With no row, the empty bytes make setStored clear both images.
        cxDBImage1->setStored(ADOQuery1.rowCount() > 0 ? ADOQuery1.value(QStringLiteral("logo")).toByteArray()
                                                       : QByteArray());
        // The same JPEG data, not encoded again.
        cxImage1->assign(*cxDBImage1);
    });
    m_showing = false;
}


void Tfidentitas::RzBitBtn1Click()
{
    // The dialog offers only *.jpg files.
    const QString file = Ui().openFileName(this, QString(), QString(), QStringLiteral("JPEG (*.jpg)"), false);
    if (file.isEmpty())
        return;
    try {
        // The picture is replaced only once the file has loaded completely.
        cxImage1->setPicture(Logo::LoadPictureFile(file));
    } catch (const AppError &e) {
        // When loading fails, the error is shown and the previous picture stays in cxImage1.
        ShowError(e.text());
    }
}
