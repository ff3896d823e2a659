/*
 * Tests the wallpaper window, which previews a chosen file and copies that file's bytes to
 * Walpaper/Walpaper.png in the program folder. Each case builds a WallpaperFixture over a fresh
 * temporary program folder, with or without the Walpaper folder. A file is chosen by queueing its
 * name on the scripted UI and clicking RzBitBtn1. RzBitBtn2 writes the copy and emits wallpaperSet
 * with the target path, and btnkeluar closes the window without writing. The cases show that the
 * copy is exact, that a missing second choice keeps the earlier bytes, and that without the folder
 * nothing is created or emitted.
 */
#include "apppaths.h"
#include "officeimage.h"
#include "drive.h"
#include "scriptedui.h"
#include "uwalpaper.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Encodes a solid-colour image as PNG in memory (40x30 by default), so the cases get real picture
// bytes without needing fixture files.
QByteArray pngBytes(QColor colour, QSize size = QSize(40, 30))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // The "<missing>" marker keeps an absent file from comparing equal to an empty one, which
    // setWithoutOpenCreatesEmptyFile needs to tell the two apart.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

struct WallpaperFixture
{
    QTemporaryDir programDir;
    ScriptedUi ui;
    std::unique_ptr<Tfwalpaper> win;

    explicit WallpaperFixture(bool withFolder)
    {
        SetProgramDir(programDir.path());
        if (withFolder)
            QDir().mkpath(programDir.path() + QStringLiteral("/Walpaper"));
        // The window is created only after the program folder is set and the Walpaper folder
        // exists, so it is built against this case's folder.
        win = std::make_unique<Tfwalpaper>();
    }
    ~WallpaperFixture() { SetProgramDir(QString()); }
    QString wallpaper() const { return programDir.path() + QStringLiteral("/Walpaper/Walpaper.png"); }
    // nodiscard makes every caller check the result of Drive::Click instead of silently ignoring a
    // click that did not happen.
    [[nodiscard]] bool click(const char *name) { return Drive::Click(win.get(), QString::fromLatin1(name)); }
    void open(const QString &file)
    {
        ui.fileNames.enqueue(file);
        QVERIFY(click("RzBitBtn1"));
    }
};

class TstWalpaper : public QObject
{
    Q_OBJECT
private slots:
    void noWalpaperFolder()
    {
        WallpaperFixture fx(false);
        // Counts the wallpaperSet emissions; each successful set should add exactly one.
        QSignalSpy set(fx.win.get(), &Tfwalpaper::wallpaperSet);
        fx.win->show();
        QVERIFY(fx.win->AdvOfficeImage1->isEmpty());
        const QString png = fx.programDir.path() + QStringLiteral("/pic.png");
        writeFile(png, pngBytes(Qt::red));
        fx.open(png);
        QVERIFY(fx.click("RzBitBtn2"));
        // Without the folder, setting neither creates the folder nor emits the signal.
        QVERIFY(!QDir(fx.programDir.path() + QStringLiteral("/Walpaper")).exists());
        QCOMPARE(set.size(), 0);
        QVERIFY(fx.ui.boxes.isEmpty());
    }

    void setWithoutOpenCreatesEmptyFile()
    {
        WallpaperFixture fx(true);
        QSignalSpy set(fx.win.get(), &Tfwalpaper::wallpaperSet);
        fx.win->show();
        QVERIFY(fx.win->AdvOfficeImage1->isEmpty());
        QVERIFY(fx.click("RzBitBtn2"));
        // Setting with nothing opened still writes a file, an empty one, and emits once.
        QCOMPARE(readAll(fx.wallpaper()), QByteArray());
        QCOMPARE(set.size(), 1);
    }

    void openThenSetCopiesByteForByte()
    {
        WallpaperFixture fx(true);
        QSignalSpy set(fx.win.get(), &Tfwalpaper::wallpaperSet);
        fx.win->show();
        // The extension is in upper case to show that the choice does not depend on the letter
        // case of the name.
        const QString png = fx.programDir.path() + QStringLiteral("/Pic.PNG");
        // The bytes appended after the PNG data must reach the copy, which shows the file is
        // copied as it is and not re-encoded.
        const QByteArray bytes = pngBytes(Qt::blue) + QByteArray("trailing bytes stay");
        writeFile(png, bytes);
        fx.open(png);
        QCOMPARE(fx.ui.fileAsks.at(0).caption, QStringLiteral("Open Gambar Walpaper"));
        QVERIFY(fx.ui.fileAsks.at(0).filter.startsWith(QStringLiteral("Portable Network Graphic (*.png)")));
        QVERIFY(!fx.win->AdvOfficeImage1->image().isNull());
        QVERIFY(fx.click("RzBitBtn2"));
        QCOMPARE(readAll(fx.wallpaper()), bytes);
        QCOMPARE(set.size(), 1);
        QCOMPARE(set.at(0).at(0).toString(), fx.wallpaper());
        QVERIFY(fx.win->isVisible());
    }

    void openThenKeluarChangesNothing()
    {
        WallpaperFixture fx(true);
        const QByteArray old = pngBytes(Qt::green);
        // An existing wallpaper is written before the first showing so that the preview loads it.
        writeFile(fx.wallpaper(), old);
        fx.win->show();
        QVERIFY(!fx.win->AdvOfficeImage1->image().isNull());
        const QString png = fx.programDir.path() + QStringLiteral("/new.png");
        writeFile(png, pngBytes(Qt::red));
        fx.open(png);
        QVERIFY(fx.click("btnkeluar"));
        QVERIFY(!fx.win->isVisible());
        // Leaving after an open discards the new choice, and the stored file keeps its old bytes.
        QCOMPARE(readAll(fx.wallpaper()), old);
        // The next showing previews the file again.
        fx.win->show();
        // Showing the window again previews the stored file, not the picture opened last.
        QCOMPARE(fx.win->AdvOfficeImage1->bytes(), old);
    }

    void typedMissingFileKeepsEarlierBytes()
    {
        WallpaperFixture fx(true);
        fx.win->show();
        const QString png = fx.programDir.path() + QStringLiteral("/a.png");
        const QByteArray bytes = pngBytes(Qt::yellow);
        writeFile(png, bytes);
        fx.open(png);
        // The second choice names no file: the preview empties, but setting still writes the bytes
        // of the first choice.
        fx.open(fx.programDir.path() + QStringLiteral("/typed-but-missing.png"));
        QVERIFY(fx.win->AdvOfficeImage1->isEmpty());
        QVERIFY(fx.click("RzBitBtn2"));
        QCOMPARE(readAll(fx.wallpaper()), bytes);
        QVERIFY(fx.ui.boxes.isEmpty());
    }

    void nonPictureBytesAreCopiedButNotDrawn()
    {
        WallpaperFixture fx(true);
        fx.win->show();
        const QString other = fx.programDir.path() + QStringLiteral("/notes.txt");
        writeFile(other, "just text");
        fx.open(other);
        // The text file's bytes are held even though they decode to no image, and setting copies
        // them unchanged.
        QVERIFY(!fx.win->AdvOfficeImage1->isEmpty());
        QVERIFY(fx.win->AdvOfficeImage1->image().isNull());
        QVERIFY(fx.click("RzBitBtn2"));
        QCOMPARE(readAll(fx.wallpaper()), QByteArray("just text"));
    }
};

QTEST_MAIN(TstWalpaper)
#include "tst_walpaper.moc"
