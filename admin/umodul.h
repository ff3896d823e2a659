#pragma once
#include "dbconnection.h"
#include "dbquery.h"

#include <QObject>

// The administration program's data module: its one connection and the three
// pick lists (categories, weekdays, periods) that several windows share.
class Tfmodul : public QObject
{
    Q_OBJECT
public:
    explicit Tfmodul(QObject *parent = nullptr);
    ~Tfmodul() override;

    // Opens the connection to the database at path; shows nothing and
    // returns false on any failure, leaving the connection closed.
    bool ConnectDatabase(const QString &path);

    // Makes the DBFile folder beside the program reachable from clients:
    // the folder is granted to one group and shared for authenticated users
    // only. Started without a shell, not waited for, results ignored.
    void ShareDatabaseFolder();
    // The same for the DBFile folder below programDir (the main window's
    // program folder).
    void ShareDatabaseFolder(const QString &programDir);

    // The group the shared folder is granted to: VELMOR_SHARE_GROUP, or users.
    static QString ShareGroup();

    Connection ADOConnection1;
    Query adolkkategori;
    Query adolkhari;
    Query adolkjam;

    static const QString ShareName;
    static const QString SqlKategori;
    static const QString SqlHari;
    static const QString SqlJam;
};

extern Tfmodul *fmodul;

// The data module's connection, for the queries of a window; null while there
// is no data module (a window made alone fails its first query then).
inline Connection *ModuleConnection()
{
    return fmodul ? &fmodul->ADOConnection1 : nullptr;
}
