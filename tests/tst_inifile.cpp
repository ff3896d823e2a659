/*
 * Tests ReadIniString and WriteIniString against a file in a temporary folder. write stores raw
 * bytes as inifile.ini, replacing the previous content, and read returns the file's bytes. Reads
 * are checked for section and key matching, quoting, byte order marks and code-page text. Writes
 * are checked for changing or adding only the one key line while every other byte stays as it was.
 */
#include "inifile.h"

#include <QtTest>

class TstIniFile : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString write(const QByteArray &text)
    {
        const QString p = m_dir.filePath(QStringLiteral("inifile.ini"));
        QFile f(p);
        // Truncate makes shorter content fully replace a longer file left by an earlier case.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return p;
    }
    QByteArray read(const QString &p)
    {
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private slots:
    void readsAsTheOldProfileFunctions_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QByteArray("[Lokasi]\nDBFile=/srv/bel/DBVelmor2010.mdb\n") << "/srv/bel/DBVelmor2010.mdb";
        // Section and key names match without regard to case, blanks around key and value are
        // trimmed, CRLF is accepted, and backslashes in the value stay as they are.
        QTest::newRow("other case, blanks, CRLF")
            << QByteArray("[lokasi]\r\n  dbfile = \\\\server\\Bel\\DBFile\\DBVelmor2010.mdb \r\n")
            << "\\\\server\\Bel\\DBFile\\DBVelmor2010.mdb";
        // A comma or semicolon inside a value is part of it, not a separator or comment start.
        QTest::newRow("comma and semicolon kept") << QByteArray("[Lokasi]\nDBFile=/mnt/Sekolah, Bel;1/x.mdb\n")
                                                  << "/mnt/Sekolah, Bel;1/x.mdb";
        // Surrounding double quotes are removed from the value.
        QTest::newRow("quoted") << QByteArray("[Lokasi]\nDBFile=\"/a b/x.mdb\"\n") << "/a b/x.mdb";
        // A key counts only inside its own section, so the same key under another section gives an
        // empty result.
        QTest::newRow("key in another section") << QByteArray("[Lain]\nDBFile=/x.mdb\n[Lokasi]\nLain=1\n") << "";
        QTest::newRow("commented out") << QByteArray("[Lokasi]\n;DBFile=/x.mdb\n") << "";
        QTest::newRow("empty file") << QByteArray() << "";
        QTest::newRow("byte order mark before the section")
            << QByteArray("\xEF\xBB\xBF[Lokasi]\r\nDBFile=/x.mdb\r\n") << "/x.mdb";
        QTest::newRow("last line without a line end") << QByteArray("[Lokasi]\nDBFile=/x.mdb") << "/x.mdb";
    }
    void readsAsTheOldProfileFunctions()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, value);
        QCOMPARE(ReadIniString(write(file), QStringLiteral("Lokasi"), QStringLiteral("DBFile")), value);
    }

    void writeChangesOneLineOnly_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // The existing key is found despite its lower-case spelling and is rewritten with the
        // given name, keeping the file's CRLF line end.
        QTest::newRow("replaces the key, keeps the rest")
            << QByteArray("; bel sekolah\r\n[Umum]\r\nFolder=C:\\Bel\\Data\r\nNama Sekolah=SD 1\r\n[Lokasi]\r\ndbfile=/old.mdb\r\nLain=2\r\n")
            << QByteArray("; bel sekolah\r\n[Umum]\r\nFolder=C:\\Bel\\Data\r\nNama Sekolah=SD 1\r\n[Lokasi]\r\nDBFile=/new, db.mdb\r\nLain=2\r\n");
        // A new key goes after the section's last entry, before the blank line and the next
        // section.
        QTest::newRow("adds the key to its section")
            << QByteArray("[Lokasi]\nLain=2\n\n[Umum]\nX=1\n")
            << QByteArray("[Lokasi]\nLain=2\nDBFile=/new, db.mdb\n\n[Umum]\nX=1\n");
        QTest::newRow("adds the section") << QByteArray("[Umum]\nX=1\n")
                                          << QByteArray("[Umum]\nX=1\n[Lokasi]\nDBFile=/new, db.mdb\n");
        // With no file at all, the write creates it with the section and key using LF line ends.
        QTest::newRow("new file") << QByteArray() << QByteArray("[Lokasi]\nDBFile=/new, db.mdb\n");
    }
    void writeChangesOneLineOnly()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString p = write(before);
        // The "new file" row removes the file so that WriteIniString must create it.
        if (before.isEmpty())
            QFile::remove(p);
        QVERIFY(WriteIniString(p, QStringLiteral("Lokasi"), QStringLiteral("DBFile"), QStringLiteral("/new, db.mdb")));
        QCOMPARE(read(p), after);
        QCOMPARE(ReadIniString(p, QStringLiteral("Lokasi"), QStringLiteral("DBFile")), QStringLiteral("/new, db.mdb"));
    }

    // Every line the write does not change goes back byte for byte: code-page
    // bytes in comments and values, CRLF and LF mixed, a byte order mark, a
    // last line without its line end.
    void writeKeepsOtherBytes_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("Windows-1252 comment, CRLF")
            << QByteArray("; dibuat oleh \xe9t\xe9 \x93guru\x94\r\n[Lokasi]\r\nDBFile=C:\\Bel\\old.mdb\r\n; caf\xe9\r\n")
            << QByteArray("; dibuat oleh \xe9t\xe9 \x93guru\x94\r\n[Lokasi]\r\nDBFile=/new, db.mdb\r\n; caf\xe9\r\n");
        QTest::newRow("other keys in several encodings")
            << QByteArray("[Umum]\r\nNama=SD Cend\xe9kia\r\nKota=Bandung \xc3\xa9\r\nBad=\xff\xfex\r\n[Lokasi]\r\nLain=\x80\r\n")
            << QByteArray("[Umum]\r\nNama=SD Cend\xe9kia\r\nKota=Bandung \xc3\xa9\r\nBad=\xff\xfex\r\n[Lokasi]\r\nLain=\x80\r\nDBFile=/new, db.mdb\r\n");
        QTest::newRow("mixed line ends kept per line")
            << QByteArray("; a\n[Lokasi]\r\nDBFile=x\n; b\r\n\r\n")
            << QByteArray("; a\n[Lokasi]\r\nDBFile=/new, db.mdb\n; b\r\n\r\n");
        QTest::newRow("byte order mark before the section")
            << QByteArray("\xEF\xBB\xBF[Lokasi]\r\nDBFile=x\r\n")
            << QByteArray("\xEF\xBB\xBF[Lokasi]\r\nDBFile=/new, db.mdb\r\n");
        // An added line after a last line without a line end first gets CRLF, taken from the
        // file's other lines, and the new line gets CRLF as well.
        QTest::newRow("last line without a line end")
            << QByteArray("[Lokasi]\r\nLain=\xe9") << QByteArray("[Lokasi]\r\nLain=\xe9\r\nDBFile=/new, db.mdb\r\n");
        // A replaced last line keeps having no line end.
        QTest::newRow("changed last line keeps having none")
            << QByteArray("[Lokasi]\r\nDBFile=old") << QByteArray("[Lokasi]\r\nDBFile=/new, db.mdb");
        // A lone CR and a NUL byte stay inside their line and are not taken as line breaks.
        QTest::newRow("stray CR and NUL inside lines")
            << QByteArrayLiteral("a\rb\0c\r\n[Lokasi]\r\n") << QByteArrayLiteral("a\rb\0c\r\n[Lokasi]\r\nDBFile=/new, db.mdb\r\n");
    }
    void writeKeepsOtherBytes()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString p = write(before);
        QVERIFY(WriteIniString(p, QStringLiteral("Lokasi"), QStringLiteral("DBFile"), QStringLiteral("/new, db.mdb")));
        QCOMPARE(read(p), after);
    }

    // A path written in UTF-8 and one written by a Windows program in its
    // 8-bit code page are both read as the same name.
    void readsUtf8AndCodePagePaths_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("path");
        const QString cafe = QStringLiteral("/srv/caf\u00e9/\u201cBel\u201d \u20ac.mdb");
        QTest::newRow("UTF-8") << QByteArray("/srv/caf\xc3\xa9/\xe2\x80\x9c" "Bel\xe2\x80\x9d \xe2\x82\xac.mdb") << cafe;
        // The same name written in Windows-1252 must decode to the same QString as its UTF-8 form.
        QTest::newRow("Windows-1252") << QByteArray("/srv/caf\xe9/\x93" "Bel\x94 \x80.mdb") << cafe;
        QTest::newRow("ASCII") << QByteArray("C:\\Bel\\DBFile\\DBVelmor2010.mdb") << "C:\\Bel\\DBFile\\DBVelmor2010.mdb";
        // A byte with no Windows-1252 character becomes the code point of the same value instead
        // of being dropped.
        QTest::newRow("unassigned code-page byte kept")
            << QByteArray("/x\x81y.mdb") << QStringLiteral("/x\u0081y.mdb");
    }
    void readsUtf8AndCodePagePaths()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, path);
        // The comment holds a byte that is not valid UTF-8 while the UTF-8 row still decodes as
        // UTF-8, so decoding is chosen per value, not for the whole file.
        const QString p = write("; komentar \xe9\r\n[Lokasi]\r\nDBFile=" + value + "\r\n");
        QCOMPARE(ReadIniString(p, QStringLiteral("Lokasi"), QStringLiteral("DBFile")), path);
    }

    // The path that Konek writes is read back as the same path, and a real
    // file of that name is found through it.
    void writtenPathIsFound()
    {
        // A folder name with non-ASCII characters checks that the written bytes decode back to a
        // name the file system finds.
        const QString db = m_dir.filePath(QStringLiteral("Caf\u00e9 \u20ac/DBVelmor2010.mdb"));
        QVERIFY(QDir().mkpath(QFileInfo(db).path()));
        QFile f(db);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString p = write("; \xe9\r\n[Lokasi]\r\nDBFile=C:\\lama.mdb\r\n");
        QVERIFY(WriteIniString(p, QStringLiteral("Lokasi"), QStringLiteral("DBFile"), db));
        const QString back = ReadIniString(p, QStringLiteral("Lokasi"), QStringLiteral("DBFile"));
        QCOMPARE(back, db);
        QVERIFY(QFileInfo::exists(back));
    }

    void missingFolderIsNotCreated()
    {
        // The Inifile folder does not exist, so WriteIniString must fail and must not create it.
        const QString p = m_dir.filePath(QStringLiteral("Inifile/inifile.ini"));
        QVERIFY(!WriteIniString(p, QStringLiteral("Lokasi"), QStringLiteral("DBFile"), QStringLiteral("/x.mdb")));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("Inifile"))));
    }
};

QTEST_GUILESS_MAIN(TstIniFile)
#include "tst_inifile.moc"
