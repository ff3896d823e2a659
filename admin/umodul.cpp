#include "umodul.h"
#include "forminstance.h"
#include "apppaths.h"
#include "messages.h"

Tfmodul *fmodul = nullptr;

const QString Tfmodul::ShareName = QStringLiteral("DBVelmor2010.mdb");
const QString Tfmodul::SqlKategori = QStringLiteral("select * from tmkategori");
const QString Tfmodul::SqlHari = QStringLiteral("select * from tmhari");
const QString Tfmodul::SqlJam = QStringLiteral("select * from tmjam");

Tfmodul::Tfmodul(QObject *parent)
    : QObject(parent), ADOConnection1(this), adolkkategori(&ADOConnection1, this), adolkhari(&ADOConnection1, this),
      adolkjam(&ADOConnection1, this)
{
    setObjectName(QStringLiteral("fmodul"));
    adolkkategori.setObjectName(QStringLiteral("adolkkategori"));
    adolkhari.setObjectName(QStringLiteral("adolkhari"));
    adolkjam.setObjectName(QStringLiteral("adolkjam"));
    adolkkategori.setSql(SqlKategori);
    adolkhari.setSql(SqlHari);
    adolkjam.setSql(SqlJam);
    if (!fmodul)
        fmodul = this;
}

Tfmodul::~Tfmodul()
{
    ReleaseInstance(fmodul, this);
}

bool Tfmodul::ConnectDatabase(const QString &path)
{
    try {
        ADOConnection1.close();
        ADOConnection1.setConnectionString(BuildConnectionString(path));
        ADOConnection1.open();
        return true;
    } catch (const AppError &) {
        ADOConnection1.close();
        return false;
    }
}

QString Tfmodul::ShareGroup()
{
    const QString g = qEnvironmentVariable("VELMOR_SHARE_GROUP");
    return g.isEmpty() ? QStringLiteral("users") : g;
}

void Tfmodul::ShareDatabaseFolder()
{
    ShareDatabaseFolder(ProgramDir());
}

void Tfmodul::ShareDatabaseFolder(const QString &programDir)
{
    const QString folder = ResolveNoCase(programDir, QStringLiteral("DBFile"));
    const QString group = ShareGroup();
    UiSeam &ui = Ui();
    // Started hidden: their results are ignored and nothing of them is shown,
    // not even on a terminal (without Samba, net complains at every start).
    constexpr auto Hidden = UiSeam::ChildOutput::Discarded;
    // Never guest access, and no rights at all for others (the database key
    // is the same everywhere, so a readable file is an open one): the folder
    // and the files in it go to one group, whatever rights others had, and
    // Samba shares it for that group only.
    ui.startDetached(QStringLiteral("chgrp"), {QStringLiteral("-R"), group, folder}, QString(), Hidden);
    ui.startDetached(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("g+rwX,o-rwx"), folder}, QString(), Hidden);
    // "Unix Group\" names the system's group itself: a bare "users" is read
    // by Samba as its built-in Users alias, to which no account belongs, and
    // the share would let nobody in.
    ui.startDetached(QStringLiteral("net"),
                     {QStringLiteral("usershare"), QStringLiteral("add"), ShareName, folder,
                      QStringLiteral("Velmor database"), QStringLiteral("Unix Group\\") + group + QStringLiteral(":F"),
                      QStringLiteral("guest_ok=n")},
                     QString(), Hidden);
}
