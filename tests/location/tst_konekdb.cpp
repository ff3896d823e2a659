/*
 * Tests the database-location window against a temporary program folder. Each case builds a
 * KonekFixture, which points the program directory at a fresh temporary folder, creates a test
 * database and the data module, and shows the window. A file choice is queued on the scripted UI
 * before the browse button is clicked, so the dialog returns it without blocking. The connect
 * button then stores the path in the ini file under Lokasi/DBFile and tries to open it. The cases
 * check what the dialog asked, the stored bytes, whether the connection opened and whether the
 * window closed, and the connect cases check that no message box appeared.
 */
#include "apppaths.h"
#include "dbfixture.h"
#include "inifile.h"
#include "scriptedui.h"
#include "ukonekDB.h"
#include "umodul.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// A program folder of its own for each case, with the data module in place.
struct KonekFixture
{
    QTemporaryDir programDir;
    DbFixture db{true};
    ScriptedUi ui;
    Tfmodul modul;
    TfkonekDB win;

    // The Inifile folder is made here because the window does not create it: without the folder,
    // connecting stops before anything is stored, as missingIniFolderStopsSilently shows.
    explicit KonekFixture(bool withIniFolder = true)
    {
        SetProgramDir(programDir.path());
        if (withIniFolder)
            QDir().mkpath(programDir.path() + QStringLiteral("/Inifile"));
        win.show();
    }
    // Clears the program folder setting so that a later case cannot pick up this case's folder,
    // which QTemporaryDir deletes along with the fixture.
    ~KonekFixture() { SetProgramDir(QString()); }

    void browse(const QString &answer)
    {
        // The answer must be queued before the click so that the scripted file dialog returns it
        // at once; an empty string plays the part of Cancel.
        ui.fileNames.enqueue(answer);
        QTest::mouseClick(win.findChild<QPushButton *>(QStringLiteral("AdvGlowButton2")), Qt::LeftButton);
    }
    void konek() { QTest::mouseClick(win.findChild<QPushButton *>(QStringLiteral("AdvGlowButton1")), Qt::LeftButton); }
    QString stored() const
    {
        // Reads back the value the window wrote, from section Lokasi, key DBFile.
        return ReadIniString(programDir.path() + QStringLiteral("/Inifile/inifile.ini"), QStringLiteral("Lokasi"),
                             QStringLiteral("DBFile"));
    }
};

class TstKonekDb : public QObject
{
    Q_OBJECT
private slots:
    void browseAsksForDatabaseInProgramFolder()
    {
        KonekFixture fx;
        fx.browse(fx.db.path());
        QCOMPARE(fx.ui.fileAsks.size(), 1);
        QCOMPARE(fx.ui.fileAsks.at(0).caption, QStringLiteral("Open Database Server"));
        QCOMPARE(fx.ui.fileAsks.at(0).dir, fx.programDir.path());
        QVERIFY(fx.ui.fileAsks.at(0).filter.contains(QStringLiteral("*.mdb")));
        QVERIFY(!fx.ui.fileAsks.at(0).mustExist);
        // The chosen path lands in a read-only field, so browsing is the only way to change it.
        QCOMPARE(fx.win.cxTextEdit1->text(), fx.db.path());
        QVERIFY(fx.win.cxTextEdit1->isReadOnly());
        // Cancelling keeps the path chosen before.
        fx.browse(QString());
        QCOMPARE(fx.win.cxTextEdit1->text(), fx.db.path());
    }

    void konekWithEmptyPathDoesNothing()
    {
        KonekFixture fx;
        fx.konek();
        QVERIFY(fx.win.isVisible());
        // With an empty path not even the ini file is written.
        QVERIFY(!QFile::exists(fx.programDir.path() + QStringLiteral("/Inifile/inifile.ini")));
        QVERIFY(fx.ui.boxes.isEmpty());
    }

    void successfulKonekStoresConnectsAndCloses()
    {
        KonekFixture fx;
        // A file written by hand: only the DBFile line may change.
        const QString iniPath = fx.programDir.path() + QStringLiteral("/Inifile/inifile.ini");
        {
            QFile f(iniPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A hand-written file with a comment line, another section and CRLF line ends, so that
            // the rewrite below can be compared byte for byte.
            f.write("; lokasi database\r\n[Other]\r\nFolder=C:\\Bel\\Data\r\n[Lokasi]\r\nDBFile=/old/path.mdb\r\n");
        }
        fx.browse(fx.db.path());
        fx.konek();
        QVERIFY(!fx.win.isVisible());
        QVERIFY(fx.modul.ADOConnection1.isOpen());
        QCOMPARE(fx.stored(), fx.db.path());
        QFile f(iniPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Everything except the value after DBFile= must come back unchanged, including the
        // comment, the other section and the CRLF ends.
        QCOMPARE(f.readAll(), QByteArray("; lokasi database\r\n[Other]\r\nFolder=C:\\Bel\\Data\r\n[Lokasi]\r\nDBFile=")
                                  + fx.db.path().toUtf8() + QByteArray("\r\n"));
        QVERIFY(fx.ui.boxes.isEmpty());
    }

    void pathThatWillNotOpenIsStillStored()
    {
        KonekFixture fx;
        const QString missing = fx.programDir.path() + QStringLiteral("/nowhere/DBVelmor2010.mdb");
        fx.browse(missing);
        fx.konek();
        // The window stays open when the database does not open, yet the path is still saved.
        QVERIFY(fx.win.isVisible());
        QVERIFY(!fx.modul.ADOConnection1.isOpen());
        QCOMPARE(fx.stored(), missing);
        QVERIFY(fx.ui.boxes.isEmpty());
    }

    void missingIniFolderStopsSilently()
    {
        KonekFixture fx(false);
        // Opened beforehand so that the case can show that a failed save leaves the existing
        // connection alone.
        fx.modul.ConnectDatabase(fx.db.path());
        fx.browse(QStringLiteral("/somewhere/else.mdb"));
        fx.konek();
        QVERIFY(fx.win.isVisible());
        QVERIFY(!QDir(fx.programDir.path() + QStringLiteral("/Inifile")).exists());
        // The connection is not touched.
        QVERIFY(fx.modul.ADOConnection1.isOpen());
        QVERIFY(fx.ui.boxes.isEmpty());
    }
};

QTEST_MAIN(TstKonekDb)
#include "tst_konekdb.moc"
