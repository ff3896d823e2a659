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
        QTest::newRow("other case, blanks, CRLF")
            << QByteArray("[lokasi]\r\n  dbfile = \\\\server\\Bel\\DBFile\\DBVelmor2010.mdb \r\n")
            << "\\\\server\\Bel\\DBFile\\DBVelmor2010.mdb";
        QTest::newRow("comma and semicolon kept") << QByteArray("[Lokasi]\nDBFile=/mnt/Sekolah, Bel;1/x.mdb\n")
                                                  << "/mnt/Sekolah, Bel;1/x.mdb";
        QTest::newRow("quoted") << QByteArray("[Lokasi]\nDBFile=\"/a b/x.mdb\"\n") << "/a b/x.mdb";
        QTest::newRow("key in another section") << QByteArray("[Lain]\nDBFile=/x.mdb\n[Lokasi]\nLain=1\n") << "";
        QTest::newRow("commented out") << QByteArray("[Lokasi]\n;DBFile=/x.mdb\n") << "";
        QTest::newRow("empty file") << QByteArray() << "";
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
        QTest::newRow("replaces the key, keeps the rest")
            << QByteArray("; bel sekolah\r\n[Umum]\r\nFolder=C:\\Bel\\Data\r\nNama Sekolah=SD 1\r\n[Lokasi]\r\ndbfile=/old.mdb\r\nLain=2\r\n")
            << QByteArray("; bel sekolah\r\n[Umum]\r\nFolder=C:\\Bel\\Data\r\nNama Sekolah=SD 1\r\n[Lokasi]\r\nDBFile=/new, db.mdb\r\nLain=2\r\n");
        QTest::newRow("adds the key to its section")
            << QByteArray("[Lokasi]\nLain=2\n\n[Umum]\nX=1\n")
            << QByteArray("[Lokasi]\nLain=2\nDBFile=/new, db.mdb\n\n[Umum]\nX=1\n");
        QTest::newRow("adds the section") << QByteArray("[Umum]\nX=1\n")
                                          << QByteArray("[Umum]\nX=1\n[Lokasi]\nDBFile=/new, db.mdb\n");
        QTest::newRow("new file") << QByteArray() << QByteArray("[Lokasi]\nDBFile=/new, db.mdb\n");
    }
    void writeChangesOneLineOnly()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString p = write(before);
        if (before.isEmpty())
            QFile::remove(p);
        QVERIFY(WriteIniString(p, QStringLiteral("Lokasi"), QStringLiteral("DBFile"), QStringLiteral("/new, db.mdb")));
        QCOMPARE(read(p), after);
        QCOMPARE(ReadIniString(p, QStringLiteral("Lokasi"), QStringLiteral("DBFile")), QStringLiteral("/new, db.mdb"));
    }

    void missingFolderIsNotCreated()
    {
        const QString p = m_dir.filePath(QStringLiteral("Inifile/inifile.ini"));
        QVERIFY(!WriteIniString(p, QStringLiteral("Lokasi"), QStringLiteral("DBFile"), QStringLiteral("/x.mdb")));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("Inifile"))));
    }
};

QTEST_GUILESS_MAIN(TstIniFile)
#include "tst_inifile.moc"
