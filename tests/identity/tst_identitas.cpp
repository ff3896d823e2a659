/*
 * Tests the identity window of the administration program by driving it as a user would and
 * checking what ends up in the tidentitas table. Each test builds a fresh Program: a database
 * fixture, the data module, the main window for a server or a client, and the identity window made
 * hidden. ScriptedUi records message boxes and answers file dialogs from a queue. Logos are
 * checked by their properties rather than by exact bytes: Inspect reads the JPEG markers to report
 * the coding mode, number of components, quantisation and density. Program must set the program
 * folder before it builds the module and the windows, and its destructor tears them down in the
 * reverse order.
 */
#include "dbfixture.h"
#include "drive.h"
#include "scriptedui.h"
#include "uidentitas.h"
#include "umain.h"
#include "umodul.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QSettings>
#include <QtEndian>
#include <QtTest>
#include <memory>

namespace {

// The server and client messages differ only in their last words; connectionFailure chooses
// between them by IsServer.
const QString kNoConnServer = QStringLiteral("Database Tidak Terkoneksi.\r\nSilahkan Periksa Koneksi Database");
const QString kNoConnClient = QStringLiteral("Database Tidak Terkoneksi.\r\nSilahkan Periksa Koneksi Ke Server");

// What a JPEG's markers say about how it was written.
struct JpegFacts
{
    // Set only when the scan reaches the start-of-scan marker, so bytes that stop before the image
    // data count as no JPEG.
    bool valid = false;
    int sof = -1;          // 0xC0 baseline, 0xC2 progressive...
    int components = -1;
    int firstQuant = -1;   // first (DC) entry of the first quantisation table
    int densityUnit = -1;  // JFIF: 0 none, 1 per inch, 2 per cm; -1 no JFIF
    int xDensity = -1;
    int yDensity = -1;
};

// Walks the segments that follow the FF D8 start marker. Each segment is FF, a marker byte and a
// big-endian length that counts its own two bytes but not the marker. The walk stops at
// start-of-scan, at a byte that is not FF, or when fewer than four bytes remain, and keeps the
// facts it has found up to that point.
JpegFacts Inspect(const QByteArray &b)
{
    JpegFacts f;
    // PNG bytes, text and empty files all end here, with valid false and every other field left at
    // -1.
    if (!b.startsWith("\xFF\xD8"))
        return f;
    const auto *p = reinterpret_cast<const uchar *>(b.constData());
    qsizetype i = 2;
    // Trace for "\xFF\xD8\xFF\xE0garbage": at i = 2 the marker is E0, the length is read from the
    // letters "ga", and the segment is not JFIF. The large length moves i past the end, so valid
    // stays false.
    while (i + 4 <= b.size() && p[i] == 0xFF) {
        const int m = p[i + 1];
        // The payload of the segment starts four bytes after the FF and is len - 2 bytes long.
        const int len = qFromBigEndian<quint16>(p + i + 2);
        const uchar *seg = p + i + 4;
        // APP0 payload layout: the five-byte identifier "JFIF\0", two version bytes, the unit at
        // offset 7, and the X and Y densities at offsets 8 and 10. A length of at least 16 covers
        // all of these.
        if (m == 0xE0 && len >= 16 && memcmp(seg, "JFIF", 5) == 0) {
            f.densityUnit = seg[7];
            f.xDensity = qFromBigEndian<quint16>(seg + 8);
            f.yDensity = qFromBigEndian<quint16>(seg + 10);
        } else if (m == 0xDB && f.firstQuant < 0) {
            f.firstQuant = seg[1];
        } else if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            f.sof = m;
            f.components = seg[5];
        } else if (m == 0xDA) {
            f.valid = true;
            break;
        }
        // Skips the two marker bytes plus the length, landing on the next FF.
        i += 2 + len;
    }
    return f;
}

// A picture with some detail, so that re-encoding really changes bytes.
QImage Pattern(QSize size, bool grey)
{
    // Each channel varies with position; for example, pixel (1,1) is (37,53,22). With this detail,
    // a new encoding at a different quality gives different bytes.
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, ((x + y) * 11) % 256));
    // The grey version is Format_Grayscale8. The tests expect it to come back as a JPEG with one
    // component.
    return grey ? img.convertToFormat(QImage::Format_Grayscale8) : img;
}

QByteArray Encoded(const QImage &img, const char *format, int quality = -1)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, quality);
    return out;
}

// Defaults to quality 95 for the files the tests hand to the window.
QByteArray JpegBytes(const QImage &img, int quality = 95)
{
    return Encoded(img, "JPEG", quality);
}

// Rewrites the JFIF density of JPEG bytes.
QByteArray WithDensity(QByteArray jpeg, int unit, int x, int y)
{
    // Inspect is used here only to learn whether a JFIF segment exists. Without one, the bytes
    // come back unchanged.
    const JpegFacts f = Inspect(jpeg);
    if (f.densityUnit < 0)
        return jpeg;
    // Skips the five identifier bytes and two version bytes to reach the unit byte. The two
    // big-endian densities follow at +1 and +3. The "dots per cm" row writes unit 2 with 118 and
    // expects unit 1 with 300 stored.
    const qsizetype at = jpeg.indexOf(QByteArray("JFIF\0", 5)) + 7;
    jpeg[at] = char(unit);
    qToBigEndian<quint16>(quint16(x), jpeg.data() + at + 1);
    qToBigEndian<quint16>(quint16(y), jpeg.data() + at + 3);
    return jpeg;
}

// Builds an eight-byte little-endian prefix: 1 at offset 0, 256 at offset 2 and the given length
// at offset 4, then the rest. storedLogoWrittenBack expects the prefix to be dropped when the
// length equals rest.size(), and no logo when the length is one more.
QByteArray GraphicHeader(const QByteArray &rest, quint32 length)
{
    QByteArray h(8, '\0');
    qToLittleEndian<quint16>(1, h.data());
    qToLittleEndian<quint16>(256, h.data() + 2);
    qToLittleEndian<quint32>(length, h.data() + 4);
    return h + rest;
}

// Only warns on failure and returns the path either way, so callers can use it inline. A failed
// write shows up later, when the window reads the file.
QString WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// The administration program over one database: data module, main window
// (server, or a client whose ini names the database), and the identity window
// made hidden at start, as the program does.
struct Program
{
    // As the first member it is built before and destroyed after the fixture, the module and the
    // windows, so every box and file dialog they raise is recorded.
    ScriptedUi ui;
    DbFixture db;
    // Used only in client mode, to hold the Inifile folder that points at the fixture's database.
    QTemporaryDir clientDir;
    std::unique_ptr<Tfmodul> modul;
    std::unique_ptr<Tfmain> main;

    // A server runs from the fixture's own folder. A client runs from an empty folder whose
    // Inifile/inifile.ini has a Lokasi/DBFile key naming the database. SetProgramDir comes first
    // so that the module and the main window see that folder.
    explicit Program(bool withRows = false, bool server = true) : db(withRows)
    {
        const QString dir = server ? db.dir() : clientDir.path();
        if (!server) {
            QDir().mkpath(dir + QStringLiteral("/Inifile"));
            QSettings ini(dir + QStringLiteral("/Inifile/inifile.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Lokasi/DBFile"), db.path());
        }
        SetProgramDir(dir);
        modul = std::make_unique<Tfmodul>();
        main = std::make_unique<Tfmain>(dir);
        // The main window is the Qt parent, so resetting main also deletes this window. The global
        // pointer is the one the Identitas button shows again.
        fidentitas = new Tfidentitas(main.get());
    }
    // The main window and its children go before the module they use, and the folder is cleared so
    // the next test starts without one.
    ~Program()
    {
        main.reset();
        modul.reset();
        SetProgramDir(QString());
    }

    // Returns the global pointer, so tests can check that the button reuses the same window rather
    // than making a new one.
    Tfidentitas *w() const { return fidentitas; }
    // The main window's "Identitas" button.
    void open() { main->AdvGlowButton10Click(); }

    // Clicks a button the user can see; a hidden or disabled one fails.
    [[nodiscard]] bool click(QPushButton *b) { return Drive::Click(w(), b->objectName()); }
    // The old text is removed and the new text typed with key events, so the window sees the
    // change as an edit by the user.
    void retype(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }
    // Lists buttons in a fixed order, counted as visible relative to the window, so the result is
    // also correct while the window itself is hidden.
    QStringList buttonsInSight() const
    {
        QStringList out;
        for (QPushButton *b : {w()->btnedit, w()->btnsimpan, w()->btnbatal, w()->btnkeluar})
            if (b->isVisibleTo(w()))
                out << b->objectName();
        return out;
    }
    // Not the negation of fieldsDisabled: a mix of enabled and disabled fields fails both checks.
    bool fieldsEnabled() const
    {
        return w()->cxDBTextEdit1->isEnabled() && w()->cxDBTextEdit2->isEnabled() && w()->cxDBTextEdit3->isEnabled()
            && w()->cxDBTextEdit4->isEnabled() && w()->cxImage1->isEnabled() && w()->RzBitBtn1->isEnabled();
    }
    bool fieldsDisabled() const
    {
        return !w()->cxDBTextEdit1->isEnabled() && !w()->cxDBTextEdit2->isEnabled() && !w()->cxDBTextEdit3->isEnabled()
            && !w()->cxDBTextEdit4->isEnabled() && !w()->cxImage1->isEnabled() && !w()->RzBitBtn1->isEnabled();
    }
    QStringList shownTexts() const
    {
        return {w()->cxDBTextEdit1->text(), w()->cxDBTextEdit2->text(), w()->cxDBTextEdit3->text(),
                w()->cxDBTextEdit4->text()};
    }
    // Reads the stored bytes straight from the database, bypassing the window.
    QByteArray storedLogo(int id = 1) { return db.scalar(QStringLiteral("select logo from tidentitas where id=?"), {id}).toByteArray(); }
    // SQL "is null" yields 1 or 0, so anything else counts as not null.
    bool logoIsNull(int id = 1)
    {
        return db.scalar(QStringLiteral("select logo is null from tidentitas where id=?"), {id}).toInt() == 1;
    }
    // Row 1, "Sekolah", with a 40 x 30 colour logo; returns the logo's bytes.
    QByteArray addSchool()
    {
        // A 40 x 30 image at quality 70, so later tests can tell this logo by its size.
        const QByteArray logo = JpegBytes(Pattern(QSize(40, 30), false), 70);
        addRow(1, QStringLiteral("Sekolah"), logo);
        return logo;
    }
    // The other columns are derived from the id; for example, id 2 gives NIS2, Jl. 2 and 02, which
    // onlyTheFirstOfTwoRows expects to see.
    void addRow(int id, const QString &nama, const QVariant &logo = QVariant())
    {
        db.exec(QStringLiteral("insert into tidentitas (id, nis, nama, alamat, notelp, logo) values (?, ?, ?, ?, ?, ?)"),
                {id, QStringLiteral("NIS%1").arg(id), nama, QStringLiteral("Jl. %1").arg(id), QStringLiteral("0%1").arg(id),
                 logo});
    }
};

} // namespace

// Each slot builds its own Program, so no database or window state carries over between tests.
class TestIdentitas : public QObject
{
    Q_OBJECT

private slots:
    // No Alt+letter chord types its letter into a field while editing.
    void altChordsTypeNothing()
    {
        Program p(true);
        p.open();
        QVERIFY(QTest::qWaitForWindowActive(p.w()));
        QVERIFY(p.click(p.w()->btnedit));
        // Edit mode is entered first, since Alt chords only matter while the fields take text.
        QCOMPARE(Drive::AltChordsThatType(p.w()), QStringList());
    }

    // Runs before every slot, so a clipboard check never sees an image left by an earlier test.
    void init() { QGuiApplication::clipboard()->clear(); }

    void madeHiddenAndReusedByTheButton()
    {
        Program p(true);
        Tfidentitas *made = p.w();
        QVERIFY(!made->isVisible());
        // No data is opened until the window is first shown.
        QVERIFY(!made->ADOQuery1.isActive());
        QCOMPARE(made->windowTitle(), QStringLiteral("Identitas"));
        QVERIFY(!(made->windowFlags() & Qt::WindowCloseButtonHint));
        // Before its first showing the window keeps its design layout.
        QCOMPARE(p.buttonsInSight(), (QStringList{"btnedit", "btnsimpan", "btnbatal", "btnkeluar"}));
        QVERIFY(p.fieldsEnabled());

        p.open();
        QCOMPARE(p.w(), made);
        QVERIFY(made->isVisible());
        // Shown application modal, so the main window takes no input while it is open.
        QCOMPARE(made->windowModality(), Qt::ApplicationModal);
        QCOMPARE(p.buttonsInSight(), (QStringList{"btnedit", "btnkeluar"}));
        QVERIFY(p.fieldsDisabled());
        // The image field stays enabled while browsing, unlike the fields that take edits.
        QVERIFY(made->cxDBImage1->isEnabled());
        // Escape does not close it; Keluar does, and the window lives on.
        QTest::keyClick(made, Qt::Key_Escape);
        QVERIFY(made->isVisible());
        QVERIFY(p.click(made->btnkeluar));
        QVERIFY(!made->isVisible());
        p.open();
        QCOMPARE(p.w(), made);
        QVERIFY(made->isVisible());
        QVERIFY(p.ui.boxes.isEmpty());
    }

    void emptyTableGetsItsRowOnFirstSave()
    {
        Program p(false);
        p.open();
        QCOMPARE(p.shownTexts(), (QStringList{"", "", "", ""}));
        QVERIFY(p.w()->cxImage1->isEmpty());
        QVERIFY(p.click(p.w()->btnedit));
        // With no row in the table, Edit starts an insert rather than an edit.
        QCOMPARE(p.w()->ADOQuery1.state(), Query::Insert);
        QCOMPARE(p.buttonsInSight(), (QStringList{"btnsimpan", "btnbatal", "btnkeluar"}));
        QVERIFY(p.fieldsEnabled());
        QTest::keyClicks(p.w()->cxDBTextEdit1, QStringLiteral("20101234"));
        QTest::keyClicks(p.w()->cxDBTextEdit2, QStringLiteral(" SMA Negeri 1 "));
        QTest::keyClicks(p.w()->cxDBTextEdit4, QStringLiteral("0274-555"));
        QVERIFY(p.click(p.w()->btnsimpan));
        QCOMPARE(p.buttonsInSight(), (QStringList{"btnedit", "btnkeluar"}));
        QVERIFY(p.fieldsDisabled());
        QVERIFY(p.ui.boxes.isEmpty());
        // Stored as typed; nothing is required, no logo.
        QCOMPARE(p.db.rows(QStringLiteral("select nis, nama, alamat, notelp, logo is null from tidentitas")),
                 QStringList{"20101234| SMA Negeri 1 ||0274-555|1"});

        // Later showings edit that row instead of adding another.
        QVERIFY(p.click(p.w()->btnkeluar));
        p.open();
        // Leading and trailing spaces survive the store and the reload.
        QCOMPARE(p.shownTexts(), (QStringList{"20101234", " SMA Negeri 1 ", "", "0274-555"}));
        QVERIFY(p.click(p.w()->btnedit));
        // Now that a row exists, Edit edits it instead of inserting another.
        QCOMPARE(p.w()->ADOQuery1.state(), Query::Edit);
        p.retype(p.w()->cxDBTextEdit3, QStringLiteral("Jl. Merdeka"));
        QVERIFY(p.click(p.w()->btnsimpan));
        QCOMPARE(p.db.rows(QStringLiteral("select nis, nama, alamat, notelp from tidentitas")),
                 QStringList{"20101234| SMA Negeri 1 |Jl. Merdeka|0274-555"});
    }

    void emptyTableEditThenBatalStoresNothing()
    {
        Program p(false);
        p.open();
        QVERIFY(p.click(p.w()->btnedit));
        QTest::keyClicks(p.w()->cxDBTextEdit2, QStringLiteral("X"));
        QVERIFY(p.click(p.w()->btnbatal));
        // Batal during the first insert leaves the table empty.
        QCOMPARE(p.db.scalar(QStringLiteral("select count(*) from tidentitas")).toInt(), 0);
        QCOMPARE(p.shownTexts(), (QStringList{"", "", "", ""}));
        QCOMPARE(p.buttonsInSight(), (QStringList{"btnedit", "btnkeluar"}));
    }

    void onlyTheFirstOfTwoRows()
    {
        Program p(false);
        p.addRow(1, QStringLiteral("Pertama"));
        p.addRow(2, QStringLiteral("Kedua"));
        p.open();
        // Only row 1 is shown, with the values addRow derived from id 1.
        QCOMPARE(p.shownTexts(), (QStringList{"NIS1", "Pertama", "Jl. 1", "01"}));
        QVERIFY(p.click(p.w()->btnedit));
        p.retype(p.w()->cxDBTextEdit2, QStringLiteral("Diubah"));
        QVERIFY(p.click(p.w()->btnsimpan));
        QCOMPARE(p.db.rows(QStringLiteral("select id, nama from tidentitas order by id")),
                 (QStringList{"1|Diubah", "2|Kedua"}));
    }

    void editKeluarStoresNothing()
    {
        Program p(true);
        p.open();
        QVERIFY(p.click(p.w()->btnedit));
        QTest::keyClicks(p.w()->cxDBTextEdit2, QStringLiteral("Belum"));
        QVERIFY(p.click(p.w()->btnkeluar));
        QVERIFY(!p.w()->isVisible());
        // The fixture's row has an empty nama, and the typed text was dropped by Keluar.
        QCOMPARE(p.db.scalar(QStringLiteral("select nama from tidentitas")).toString(), QString());
        p.open();
        QCOMPARE(p.w()->cxDBTextEdit2->text(), QString());
        QCOMPARE(p.buttonsInSight(), (QStringList{"btnedit", "btnkeluar"}));
    }

    void storedLogoWrittenBack_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QByteArray>("expected");   // empty: logo emptied
        QTest::addColumn<QSize>("shown");           // empty: no picture

        const QByteArray colour = JpegBytes(Pattern(QSize(40, 30), false), 60);
        const QByteArray grey = JpegBytes(Pattern(QSize(24, 16), true), 95);
        const QByteArray png = Encoded(Pattern(QSize(8, 8), false), "PNG");
        QTest::newRow("jpeg") << QVariant(colour) << colour << QSize(40, 30);
        QTest::newRow("grey jpeg") << QVariant(grey) << grey << QSize(24, 16);
        // The length matches, so the prefix is stripped and the plain JPEG is what gets saved
        // back.
        QTest::newRow("behind the graphic header")
            << QVariant(GraphicHeader(colour, quint32(colour.size()))) << colour << QSize(40, 30);
        // A length one byte too long means the prefix is not recognised, and the logo is treated
        // as no picture.
        QTest::newRow("header with a wrong length: no jpeg")
            << QVariant(GraphicHeader(colour, quint32(colour.size() + 1))) << QByteArray() << QSize();
        QTest::newRow("png bytes") << QVariant(png) << QByteArray() << QSize();
        QTest::newRow("jpeg start, then garbage") << QVariant(QByteArray("\xFF\xD8\xFF\xE0garbage")) << QByteArray()
                                                  << QSize();
        QTest::newRow("no logo") << QVariant() << QByteArray() << QSize();
    }
    void storedLogoWrittenBack()
    {
        QFETCH(QVariant, stored);
        QFETCH(QByteArray, expected);
        QFETCH(QSize, shown);
        Program p(false);
        p.addRow(1, QStringLiteral("Sekolah"), stored);
        p.open();
        // A logo that is no JPEG shows no picture and no message.
        QVERIFY(p.ui.boxes.isEmpty());
        // A null QImage reports size (0,0), which is what the rows with no picture expect.
        QCOMPARE(p.w()->cxImage1->image().size(), shown.isValid() ? shown : QSize(0, 0));
        QVERIFY(p.click(p.w()->btnedit));
        QVERIFY(p.click(p.w()->btnsimpan));
        QVERIFY(p.ui.boxes.isEmpty());
        // An empty expected value means a save writes NULL into the logo column.
        if (expected.isEmpty())
            QVERIFY(p.logoIsNull());
        else
            QCOMPARE(p.storedLogo(), expected);
        // Saving again without a change still writes the same bytes.
        QVERIFY(p.click(p.w()->btnedit));
        QVERIFY(p.click(p.w()->btnsimpan));
        // A second save must not re-encode the logo again and drift away from the first result.
        if (!expected.isEmpty())
            QCOMPARE(p.storedLogo(), expected);
    }

    void openStoresFreshJpeg_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("fileBytes");
        QTest::addColumn<int>("components");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("density");

        QImage colour = Pattern(QSize(48, 36), false);
        // 11811 dots per metre × 0.0254 = 300 dots per inch.
        colour.setDotsPerMeterX(11811);   // 300 dpi
        colour.setDotsPerMeterY(11811);
        QImage grey = Pattern(QSize(30, 20), true);
        // 5906 × 0.0254 ≈ 150 dots per inch.
        grey.setDotsPerMeterX(5906);      // 150 dpi
        grey.setDotsPerMeterY(5906);
        const QByteArray bmp = Encoded(colour, "BMP");
        QTest::newRow("colour") << "colour.jpg" << JpegBytes(colour) << 3 << 1 << 300;
        QTest::newRow("grey") << "grey.jpg" << JpegBytes(grey) << 1 << 1 << 150;
        QTest::newRow("dots per cm") << "cm.jpg" << WithDensity(JpegBytes(colour), 2, 118, 118) << 3 << 1 << 300;
        // A density with no unit is kept as unit 0 and density 1.
        QTest::newRow("no unit") << "nounit.jpg" << WithDensity(JpegBytes(grey), 0, 1, 1) << 1 << 0 << 1;
        // The file extension is matched regardless of case.
        QTest::newRow("capital extension") << "LOGO.JPG" << JpegBytes(colour) << 3 << 1 << 300;
        // A bitmap typed into the dialog is stored as JPEG too, so it shows again.
        QTest::newRow("bmp typed") << "logo.bmp" << bmp << 3 << 1 << 300;
    }
    void openStoresFreshJpeg()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, fileBytes);
        QFETCH(int, components);
        QFETCH(int, unit);
        QFETCH(int, density);
        Program p(true);
        const QString file = WriteFile(p.db.dir() + QLatin1Char('/') + fileName, fileBytes);
        const QImage original = QImage::fromData(fileBytes);
        QVERIFY(!original.isNull());
        p.open();
        QVERIFY(p.click(p.w()->btnedit));
        p.ui.fileNames.enqueue(file);
        QVERIFY(p.click(p.w()->RzBitBtn1));
        QCOMPARE(p.ui.fileAsks.size(), 1);
        // The dialog offers only *.jpg, but mustExist is false, so a typed name of any file or
        // type reaches the window.
        QCOMPARE(p.ui.fileAsks.first().filter, QStringLiteral("JPEG (*.jpg)"));
        QVERIFY(!p.ui.fileAsks.first().mustExist);
        QCOMPARE(p.w()->cxImage1->image().size(), original.size());
        QVERIFY(p.click(p.w()->btnsimpan));
        QVERIFY(p.ui.boxes.isEmpty());

        const QByteArray stored = p.storedLogo();
        // The logo is re-encoded, never copied byte for byte from the file.
        QVERIFY(stored != fileBytes);
        const JpegFacts f = Inspect(stored);
        QVERIFY(f.valid);
        QCOMPARE(f.sof, 0xC0);   // baseline
        QCOMPARE(f.components, components);
        // With IJG scaling, quality 80 gives a factor of 200 - 2 × 80 = 40, and (16 × 40 + 50) /
        // 100 = 6 in integer arithmetic.
        QCOMPARE(f.firstQuant, 6);   // the standard table's 16 at quality 80
        QCOMPARE(f.densityUnit, unit);
        QCOMPARE(f.xDensity, density);
        QCOMPARE(f.yDensity, density);
        const QImage back = QImage::fromData(stored, "JPEG");
        QCOMPARE(back.size(), original.size());
        // Grey input must stay grey, and colour must stay colour.
        QCOMPARE(back.format() == QImage::Format_Grayscale8, components == 1);

        // The next showing shows the stored logo again.
        QVERIFY(p.click(p.w()->btnkeluar));
        p.open();
        QCOMPARE(p.w()->cxImage1->image().size(), original.size());
    }

    void openFailureKeepsThePicture_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("fileBytes");   // null: no such file
        const QByteArray png = Encoded(Pattern(QSize(8, 8), false), "PNG");
        QTest::newRow("png named .jpg") << "fake.jpg" << png;
        QTest::newRow("text named .jpg") << "text.jpg" << QByteArray("not a picture at all");
        QTest::newRow("empty .jpg") << "empty.jpg" << QByteArray("");
        QTest::newRow("typed name of a missing file") << "missing.jpg" << QByteArray();
        // Even genuine JPEG bytes are refused under an extension the window does not accept.
        QTest::newRow("unknown extension") << "logo.xyz" << JpegBytes(Pattern(QSize(8, 8), false));
    }
    void openFailureKeepsThePicture()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, fileBytes);
        Program p(false);
        const QByteArray logo = p.addSchool();
        QString file = p.db.dir() + QLatin1Char('/') + fileName;
        // QByteArray("") is empty but not null, so "empty.jpg" is written as a zero-byte file.
        // Only the null value skips writing the file.
        if (!fileBytes.isNull())
            WriteFile(file, fileBytes);
        p.open();
        const QImage before = p.w()->cxImage1->image();
        QVERIFY(!before.isNull());
        QVERIFY(p.click(p.w()->btnedit));
        p.ui.fileNames.enqueue(file);
        QVERIFY(p.click(p.w()->RzBitBtn1));
        QCOMPARE(p.ui.boxes.size(), 1);
        QCOMPARE(p.ui.boxes.first().type, MsgType::Error);
        QCOMPARE(p.ui.boxes.first().buttons, int(mbOK));
        QVERIFY(!p.ui.boxes.first().text.isEmpty());
        // The window stays open and editing, with the picture it had.
        QVERIFY(p.w()->isVisible());
        QCOMPARE(p.buttonsInSight(), (QStringList{"btnsimpan", "btnbatal", "btnkeluar"}));
        // The picture must be exactly the one shown before, not a new decode.
        QCOMPARE(p.w()->cxImage1->image(), before);
        QVERIFY(p.click(p.w()->btnsimpan));
        // After the failed open, Simpan keeps the original bytes.
        QCOMPARE(p.storedLogo(), logo);
    }

    void openCancelledChangesNothing()
    {
        Program p(false);
        const QByteArray logo = p.addSchool();
        p.open();
        QVERIFY(p.click(p.w()->btnedit));
        QVERIFY(p.click(p.w()->RzBitBtn1));   // no answer: the dialog was cancelled
        QVERIFY(p.ui.boxes.isEmpty());
        QVERIFY(p.click(p.w()->btnsimpan));
        QCOMPARE(p.storedLogo(), logo);
    }

    void editOpenBatal()
    {
        Program p(false);
        const QByteArray logo = p.addSchool();
        // Its 64 x 20 size sets it apart from the 40 x 30 school logo.
        const QString file = WriteFile(p.db.dir() + QStringLiteral("/new.jpg"), JpegBytes(Pattern(QSize(64, 20), false)));
        p.open();
        QVERIFY(p.click(p.w()->btnedit));
        p.retype(p.w()->cxDBTextEdit2, QStringLiteral("Lain"));
        p.ui.fileNames.enqueue(file);
        QVERIFY(p.click(p.w()->RzBitBtn1));
        QVERIFY(p.click(p.w()->btnbatal));
        QCOMPARE(p.buttonsInSight(), (QStringList{"btnedit", "btnkeluar"}));
        QCOMPARE(p.w()->cxDBTextEdit2->text(), QStringLiteral("Sekolah"));
        QCOMPARE(p.db.rows(QStringLiteral("select nama from tidentitas")), QStringList{"Sekolah"});
        QCOMPARE(p.storedLogo(), logo);
        // The opened picture stays in sight until the window is next shown...
        QCOMPARE(p.w()->cxImage1->image().size(), QSize(64, 20));
        QVERIFY(p.click(p.w()->btnkeluar));
        p.open();
        QCOMPARE(p.w()->cxImage1->image().size(), QSize(40, 30));

        // ...and Edit, Simpan right after Batal stores it.
        p.ui.fileNames.enqueue(file);
        QVERIFY(p.click(p.w()->btnedit));
        QVERIFY(p.click(p.w()->RzBitBtn1));
        QVERIFY(p.click(p.w()->btnbatal));
        QVERIFY(p.click(p.w()->btnedit));
        QVERIFY(p.click(p.w()->btnsimpan));
        // The stored picture has the opened file's 64 x 20 size, not the 40 x 30 logo.
        QCOMPARE(QImage::fromData(p.storedLogo(), "JPEG").size(), QSize(64, 20));
    }

    void clipboardKeys()
    {
        Program p(false);
        const QByteArray logo = p.addSchool();
        p.open();
        TLogoImage *image = p.w()->cxImage1;
        QClipboard *clip = QGuiApplication::clipboard();

        // While browsing the picture takes no keys.
        QTest::keyClick(image, Qt::Key_X, Qt::ControlModifier);
        QVERIFY(!image->isEmpty());
        QVERIFY(clip->image().isNull());

        QVERIFY(p.click(p.w()->btnedit));
        QTest::keyClick(image, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clip->image().size(), QSize(40, 30));
        clip->clear();
        // Ctrl+Insert copies, just like Ctrl+C.
        QTest::keyClick(image, Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(clip->image().size(), QSize(40, 30));
        QVERIFY(!image->isEmpty());

        // Cut leaves no picture, and Simpan then empties the logo.
        clip->clear();
        QTest::keyClick(image, Qt::Key_X, Qt::ControlModifier);
        QVERIFY(image->isEmpty());
        QCOMPARE(clip->image().size(), QSize(40, 30));
        QVERIFY(p.click(p.w()->btnsimpan));
        QVERIFY(p.logoIsNull());

        // A pasted bitmap is stored as a fresh JPEG; it has no resolution.
        QVERIFY(p.click(p.w()->btnedit));
        clip->setImage(Pattern(QSize(25, 15), false));
        QTest::keyClick(image, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(image->image().size(), QSize(25, 15));
        QVERIFY(p.click(p.w()->btnsimpan));
        JpegFacts f = Inspect(p.storedLogo());
        QVERIFY(f.valid);
        QCOMPARE(f.components, 3);
        QCOMPARE(f.densityUnit, 0);
        QCOMPARE(QImage::fromData(p.storedLogo(), "JPEG").size(), QSize(25, 15));

        // Shift+Delete cuts, Shift+Insert pastes.
        QVERIFY(p.click(p.w()->btnedit));
        QTest::keyClick(image, Qt::Key_Delete, Qt::ShiftModifier);
        QVERIFY(image->isEmpty());
        clip->setImage(Pattern(QSize(9, 7), true));
        QTest::keyClick(image, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(image->image().size(), QSize(9, 7));
        QVERIFY(p.click(p.w()->btnsimpan));
        QCOMPARE(QImage::fromData(p.storedLogo(), "JPEG").size(), QSize(9, 7));
        QVERIFY(p.ui.boxes.isEmpty());
    }

    void connectionFailure_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("server") << true;
        QTest::newRow("client") << false;
    }
    void connectionFailure()
    {
        QFETCH(bool, server);
        Program p(true, server);
        QCOMPARE(p.main->IsServer(), server);
        const QString message = server ? kNoConnServer : kNoConnClient;

        // Unreachable when shown: the message, and the window closes at once.
        p.modul->ADOConnection1.close();
        QVERIFY(QFile::rename(p.db.path(), p.db.path() + QStringLiteral(".moved")));
        p.open();
        QCOMPARE(p.ui.texts(), QStringList{message});
        QCOMPARE(p.ui.boxes.first().type, MsgType::Warning);
        QCOMPARE(p.ui.boxes.first().buttons, int(mbOK));
        // Waits because the window closes after the message, not at once.
        QTRY_VERIFY(!p.w()->isVisible());

        // Back again: a post the database refuses ends the same way, and the
        // next showing shows the stored row.
        QVERIFY(QFile::rename(p.db.path() + QStringLiteral(".moved"), p.db.path()));
        p.ui.boxes.clear();
        p.open();
        QVERIFY(p.w()->isVisible());
        QVERIFY(p.ui.boxes.isEmpty());
        // The trigger aborts every update, so the post behind Simpan fails.
        p.db.exec(QStringLiteral("create trigger refuse before update on tidentitas begin select raise(abort, 'no'); end"));
        QVERIFY(p.click(p.w()->btnedit));
        QTest::keyClicks(p.w()->cxDBTextEdit2, QStringLiteral("Baru"));
        QVERIFY(p.click(p.w()->btnsimpan));
        QCOMPARE(p.ui.texts(), QStringList{message});
        QVERIFY(!p.w()->isVisible());
        p.db.exec(QStringLiteral("drop trigger refuse"));
        p.ui.boxes.clear();
        p.open();
        QVERIFY(p.ui.boxes.isEmpty());
        // The refused update left the fixture's empty nama in place.
        QCOMPARE(p.w()->cxDBTextEdit2->text(), QString());
        QCOMPARE(p.buttonsInSight(), (QStringList{"btnedit", "btnkeluar"}));
    }
};

QTEST_MAIN(TestIdentitas)
#include "tst_identitas.moc"
