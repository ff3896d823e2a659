#pragma once
#include "browseedit.h"
#include "patternform.h"

#include <optional>

class QFrame;
class QLabel;
class QTabWidget;
class QToolButton;

// "Otoritas User": the users of the administration program and, for each,
// which ribbon pages and toolbars the login shows (the rows of tmenu).
//
// Passwords are kept only as Argon2id hashes. The Password box never shows
// what is stored: it is empty when a user is opened, and left empty it keeps
// the stored hash; whatever is typed into it is hashed when the row is stored.
//
// A user's rights rows are found by the user's name, so they follow the name:
// a rename carries them over, and deleting the user (Hapus, or Batal undoing
// an add) deletes them, so a later user of that name never inherits them.
// Two active users never share a name.
class Tfotoritas_user : public TPatternForm
{
    Q_OBJECT
public:
    explicit Tfotoritas_user(QWidget *parent = nullptr);
    ~Tfotoritas_user() override;

    // Shown when a name is already an active user's.
    static const QString NameTaken;

    Query ADOQuery1;   // the users list
    Query ADOQuery2;   // the user row being added or edited
    Query ADOQuery3;   // that user's rights rows
    Query ADOQuery4;   // deletes and look-ups

    QFrame *RzPanel2 = nullptr;
    QTabWidget *cxPageControl1 = nullptr;
    QWidget *cxTabSheet1 = nullptr;
    QWidget *cxTabSheet2 = nullptr;
    QWidget *cxGrid1 = nullptr;
    TDbGrid *cxGrid1DBTableView1 = nullptr;
    QFrame *panel = nullptr;
    TDbEdit *cxDBTextEdit1 = nullptr;    // user
    QLineEdit *cxDBTextEdit2 = nullptr;  // password, never the stored one
    QToolButton *bcreate = nullptr;
    QWidget *cxGrid2 = nullptr;
    TDbGrid *cxGridDBTableView1 = nullptr;

public slots:
    void btntambahClick() override;
    void btneditClick() override;
    void cxGrid1DBTableView1DblClick();
    void bcreateClick();
    void cxGridDBTableView1EditChanged(int row, int column);
    void btnsimpanClick() override;
    void btnbatalClick() override;

protected:
    void FormShow() override;

private:
    void buildEditPage();
    void styleGrid(TDbGrid *grid);
    void passwordTyped();
    void RefreshList();
    bool nameTaken();
    void storeUser(bool createMenu);
    void appendRight(const QString &user, const QString &name, const QString &caption, int level);
    void setStatus(int row, bool status);
    void applyGroupRule(int row);
    void removeAddedUser();

    // The name the user row has in tuser; none while the row is not stored.
    std::optional<QString> m_storedName;
};

// The window once the main window has created it; it is only hidden when
// closed and lives until the program ends.
extern Tfotoritas_user *fotoritas_user;
