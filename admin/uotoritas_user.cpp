/*
 * Edits the administration program's users and, for each user, the tmenu rows that tick which menu
 * entries are on. All four queries use the module connection: ADOQuery1 lists active users,
 * ADOQuery2 holds the user row being added or edited, ADOQuery3 holds its rights rows and
 * ADOQuery4 runs look-ups and deletes. The TBrowseEdit pattern drives add, edit, delete and the
 * switch between the list and edit pages through the step callbacks set in the constructor.
 * Simpan, Batal and Create Menu then store or undo the work through storeUser and removeAddedUser.
 * m_storedName links the two tables: renames, rights look-ups and undos all go by it.
 */
#include "uotoritas_user.h"
#include "forminstance.h"
#include "uifont.h"

#include "dbconnection.h"
#include "passwords.h"
#include "ribbontable.h"
#include "umodul.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

Tfotoritas_user *fotoritas_user = nullptr;

const QString Tfotoritas_user::NameTaken = QStringLiteral("User Sudah Ada.");

namespace {

// Lists only rows with isaktif set; storeUser sets isaktif only when Create Menu calls it, so a
// user stored by Simpan alone is listed only if isaktif is set some other way.
const QString kListSql = QStringLiteral("select * from tuser where isaktif");
// Rights rows are found by the name in usr, so a user's rights are whatever rows carry its current
// name.
const QString kRightsSql = QStringLiteral("select * from tmenu where usr=?");

TPatternForm::Look UsersLook()
{
    TPatternForm::Look look;
    look.caption = QStringLiteral("Otoritas User");
    look.heading = QStringLiteral("Otoritas User");
    look.line = QStringLiteral("Untuk Membuat Hak Akses Setiap User");
    look.client = QSize(472, 417);
    look.headingPx = 13;
    look.headingItalic = false;
    look.linePx = 11;
    look.lineItalic = false;
    return look;
}

} // namespace

Tfotoritas_user::Tfotoritas_user(QWidget *parent)
    : TPatternForm(UsersLook(), parent), ADOQuery1(ModuleConnection(), this),
      ADOQuery2(ModuleConnection(), this),
      ADOQuery3(ModuleConnection(), this),
      ADOQuery4(ModuleConnection(), this)
{
    setObjectName(QStringLiteral("fotoritas_user"));
    ADOQuery1.setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2.setObjectName(QStringLiteral("ADOQuery2"));
    ADOQuery3.setObjectName(QStringLiteral("ADOQuery3"));
    ADOQuery4.setObjectName(QStringLiteral("ADOQuery4"));
    ADOQuery1.setSql(QStringLiteral("SELECT *\nFROM tuser"));
    ADOQuery2.setSql(QStringLiteral("SELECT *\nFROM tuser"));
    ADOQuery3.setSql(QStringLiteral("SELECT *\nFROM tmenu"));

    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(168, 168, 168));
    setPalette(pal);
    setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    AdvShapeButton1->move(14, 23);

    auto *RzSeparator1 = new QFrame(RzPanel1);
    RzSeparator1->setObjectName(QStringLiteral("RzSeparator1"));
    RzSeparator1->setFrameShape(QFrame::HLine);
    RzSeparator1->setFrameShadow(QFrame::Sunken);
    RzSeparator1->setGeometry(21, 80, 430, 2);

    RzPanel2 = new QFrame(RzPanel1);
    RzPanel2->setObjectName(QStringLiteral("RzPanel2"));
    RzPanel2->setGeometry(16, 90, 435, 272);
    auto *body = new QVBoxLayout(RzPanel2);
    body->setContentsMargins(0, 0, 0, 0);
    cxPageControl1 = new QTabWidget(RzPanel2);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    body->addWidget(cxPageControl1);

    // The list page.
    cxTabSheet1 = new QWidget;
    cxTabSheet1->setObjectName(QStringLiteral("cxTabSheet1"));
    cxGrid1 = new QWidget(cxTabSheet1);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto *listPage = new QVBoxLayout(cxTabSheet1);
    listPage->setContentsMargins(0, 0, 0, 0);
    listPage->addWidget(cxGrid1);
    cxGrid1DBTableView1 = new TDbGrid(&ADOQuery1, {{QStringLiteral("usr"), QStringLiteral("User"), 304}}, cxGrid1);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    auto *listBox = new QVBoxLayout(cxGrid1);
    listBox->setContentsMargins(0, 0, 0, 0);
    listBox->addWidget(cxGrid1DBTableView1);
    styleGrid(cxGrid1DBTableView1);
    cxPageControl1->addTab(cxTabSheet1, QStringLiteral("cxTabSheet1"));

    buildEditPage();

    // As designed: the edit page in front, tabs shown, until the first showing.
    cxPageControl1->setCurrentIndex(1);

    makeRowButtons(373, {14, 102, 190, 372}, QSize(79, 31), 11);
    btnkeluar->move(372, 372);
    // Reads the 11-pixel MS Sans Serif font set on the window above, so that setFont call has to
    // stay before this loop.
    for (QPushButton *btn : {btntambah, btnsimpan, btnedit, btnbatal, btnhapus, btnkeluar})
        btn->setFont(font());

    Pattern = new TBrowseEdit(&ADOQuery1, this);
    // Index 0 is the list page and 1 the edit page because the list tab is added before
    // buildEditPage adds its own; changing that order swaps what editing shows.
    Pattern->setEditArea([this](bool editing) { cxPageControl1->setCurrentIndex(editing ? 1 : 0); });
    Pattern->setButtons({btntambah, btnedit, btnhapus, btnkeluar}, {btnsimpan, btnbatal});
    Pattern->setConfirmText(QStringLiteral("Anda Yakin Akan Menghapus Data?"));
    Pattern->setFields({{cxDBTextEdit1, QStringLiteral("Isikan Dahulu User nya.")},
                        {cxDBTextEdit2, QStringLiteral("Isikan Dahulu Passwordnya nya.")}});
    // Enter in the Password box is a press of "Create Menu", which only an
    // add enables.
    Pattern->steps.lastEnter = [this] {
        if (bcreate->isEnabled())
            bcreateClick();
    };
    // A new user is not stored yet, so m_storedName is cleared. ADOQuery2 gets a blank appended
    // row, and ADOQuery3 is opened for that row's name, before anything is typed, with an appended
    // row of its own.
    Pattern->steps.add = [this] {
        m_storedName.reset();
        OpenQuery(ADOQuery2, kListSql);
        ADOQuery2.append();
        OpenQuery(ADOQuery3, kRightsSql, {ADOQuery2.text(QStringLiteral("usr"))});
        ADOQuery3.append();
    };
    // The user is read again by the list's current name. m_storedName is set only if that row is
    // still active, so nameTaken can skip the user's own name and storeUser can carry the rights
    // over on a rename.
    Pattern->steps.edit = [this] {
        OpenQuery(ADOQuery2, QStringLiteral("select * from tuser where isaktif and usr=?"),
                  {ADOQuery1.value(QStringLiteral("usr"))});
        m_storedName.reset();
        if (!ADOQuery2.isEmpty())
            m_storedName = ADOQuery2.text(QStringLiteral("usr"));
        ADOQuery2.edit();
        OpenQuery(ADOQuery3, kRightsSql, {ADOQuery2.text(QStringLiteral("usr"))});
    };
    Pattern->steps.remove = [this] {
        const QString name = ADOQuery1.text(QStringLiteral("usr"));
        {
            // Both deletes share one transaction, and the commit is reached only when both ran.
            // The block closes before RefreshList reads the list again.
            WriteTransaction tx(ConnectionOf(ADOQuery4));
            ExecQuery(ADOQuery4, QStringLiteral("delete from tuser where usr=?"), {name});
            // Rights left under the name would go to the next user given it.
            ExecQuery(ADOQuery4, QStringLiteral("delete from tmenu where usr=?"), {name});
            tx.commit();
        }
        RefreshList();
    };

    wireRowButtons();
    // A double-click on the list acts as the Edit button, and a toggled tick in the rights grid
    // goes to the page/toolbar rule.
    connect(cxGrid1DBTableView1, &TDbGrid::dblClick, this, &Tfotoritas_user::cxGrid1DBTableView1DblClick);
    connect(bcreate, &QToolButton::clicked, this, &Tfotoritas_user::bcreateClick);
    connect(cxGridDBTableView1, &TDbGrid::checkToggled, this, &Tfotoritas_user::cxGridDBTableView1EditChanged);
}

Tfotoritas_user::~Tfotoritas_user()
{
    ReleaseInstance(fotoritas_user, this);
}

// Builds the edit page: the User and Password boxes with Create Menu beside them on a fixed
// 89-pixel strip, and the rights grid filling the rest. It must run after the list tab is added so
// that this page gets index 1.
void Tfotoritas_user::buildEditPage()
{
    const QFont verdana = PixelFont(QStringLiteral("Verdana"), 11);
    cxTabSheet2 = new QWidget;
    cxTabSheet2->setObjectName(QStringLiteral("cxTabSheet2"));
    auto *page = new QVBoxLayout(cxTabSheet2);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    panel = new QFrame(cxTabSheet2);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setFixedHeight(89);
    page->addWidget(panel);

    auto *userLabel = new QLabel(QStringLiteral("User :"), panel);
    userLabel->setFont(verdana);
    userLabel->move(13, 6);
    cxDBTextEdit1 = new TDbEdit(&ADOQuery2, QStringLiteral("usr"), panel);
    cxDBTextEdit1->setObjectName(QStringLiteral("cxDBTextEdit1"));
    cxDBTextEdit1->setFont(verdana);
    cxDBTextEdit1->setMaxLength(50);
    cxDBTextEdit1->setGeometry(13, 22, 305, 21);

    auto *passwordLabel = new QLabel(QStringLiteral("Password :"), panel);
    passwordLabel->setFont(verdana);
    passwordLabel->move(13, 46);
    // Not bound to pwd: the stored value is a hash and is never shown.
    cxDBTextEdit2 = new QLineEdit(panel);
    cxDBTextEdit2->setObjectName(QStringLiteral("cxDBTextEdit2"));
    cxDBTextEdit2->setFont(verdana);
    cxDBTextEdit2->setMaxLength(50);
    cxDBTextEdit2->setEchoMode(QLineEdit::Password);
    cxDBTextEdit2->setGeometry(13, 62, 305, 21);
    // textEdited fires only on typing, not on clear(), so the reset clearing the box below does
    // not make the row pending.
    connect(cxDBTextEdit2, &QLineEdit::textEdited, this, &Tfotoritas_user::passwordTyped);
    // A row read afresh (or a new one) starts with an empty box.
    connect(&ADOQuery2, &Query::reset, cxDBTextEdit2, &QLineEdit::clear);

    // Tambah enables it and Edit disables it, so rights rows are only created while a user is
    // being added.
    bcreate = new QToolButton(panel);
    bcreate->setObjectName(QStringLiteral("bcreate"));
    bcreate->setText(QStringLiteral("Create Menu"));
    bcreate->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    bcreate->setIconSize(QSize(24, 24));
    bcreate->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bcreate->setGeometry(328, 21, 97, 62);

    cxGrid2 = new QWidget(cxTabSheet2);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    page->addWidget(cxGrid2, 1);
    // The status column is second, index 1, which is the only column cxGridDBTableView1EditChanged
    // acts on.
    cxGridDBTableView1 = new TDbGrid(&ADOQuery3,
                                     {{QStringLiteral("caption_menu"), QStringLiteral("Menu"), 280},
                                      {QStringLiteral("status"), QStringLiteral("Status"), 75, true}},
                                     cxGrid2);
    cxGridDBTableView1->setObjectName(QStringLiteral("cxGridDBTableView1"));
    auto *gridBox = new QVBoxLayout(cxGrid2);
    gridBox->setContentsMargins(0, 0, 0, 0);
    gridBox->addWidget(cxGridDBTableView1);
    styleGrid(cxGridDBTableView1);

    cxPageControl1->addTab(cxTabSheet2, QStringLiteral("cxTabSheet2"));
}

void Tfotoritas_user::styleGrid(TDbGrid *grid)
{
    // Even rows, the header and the row indicator grey 168; odd rows 219.
    grid->setFont(PixelFont(QStringLiteral("Verdana"), 11));
    grid->setAlternatingRowColors(true);
    grid->setStyleSheet(QStringLiteral(
        "QTableView { background-color: rgb(168, 168, 168); alternate-background-color: rgb(219, 219, 219);"
        " color: palette(window-text); }"
        "QHeaderView::section { background-color: rgb(168, 168, 168); color: palette(window-text);"
        " font: 11px Verdana; border: 1px solid rgb(133, 133, 133); }"));
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void Tfotoritas_user::FormShow()
{
    // With the tab bar hidden, the pages change only through the edit-area callback set in the
    // constructor.
    cxPageControl1->tabBar()->hide();
    Pattern->guarded([this] { RefreshList(); });
}

void Tfotoritas_user::RefreshList()
{
    OpenQuery(ADOQuery1, kListSql);
}

void Tfotoritas_user::passwordTyped()
{
    // With no user row open there is nothing to store a password into, so the typed text is
    // cleared.
    if (!ADOQuery2.isActive()) {
        cxDBTextEdit2->clear();
        return;
    }
    // Typing makes the row pending, as typing into the User box does.
    if (ADOQuery2.state() == Query::Browse)
        Pattern->guarded([this] { ADOQuery2.edit(); });
}

void Tfotoritas_user::btntambahClick()
{
    bcreate->setEnabled(true);
    Pattern->add();
}

void Tfotoritas_user::btneditClick()
{
    bcreate->setEnabled(false);
    Pattern->edit();
}

void Tfotoritas_user::cxGrid1DBTableView1DblClick()
{
    btneditClick();
}

bool Tfotoritas_user::nameTaken()
{
    // Example: while editing a user stored as adm, with the box still holding adm, the query asks
    // for usr=adm and usr<>adm and finds nothing, so keeping one's own name is no clash. Renaming
    // to op while an active op exists finds one row.
    const QVariant name = ADOQuery2.value(QStringLiteral("usr"));
    if (m_storedName)
        OpenQuery(ADOQuery4, QStringLiteral("select * from tuser where isaktif and usr=?and usr<>?"),
                  {name, *m_storedName});
    else
        OpenQuery(ADOQuery4, QStringLiteral("select * from tuser where isaktif and usr=?"), {name});
    return ADOQuery4.recordCount() > 0;
}

void Tfotoritas_user::storeUser(bool createMenu)
{
    // Hashing takes a while on purpose; it runs before the write lock.
    QString hash;
    // Only a pending row with a typed password gets a new hash; otherwise hash stays empty and pwd
    // is not written.
    if (ADOQuery2.isEditing() && !cxDBTextEdit2->text().isEmpty())
        hash = HashPassword(cxDBTextEdit2->text());

    // Everything up to the commit is one transaction: the user row, the carried-over rights and
    // any new rights rows are kept or lost together.
    WriteTransaction tx(ConnectionOf(ADOQuery2));
    if (createMenu)
        ADOQuery2.setValue(QStringLiteral("isaktif"), true);
    // An empty box keeps the stored hash.
    if (!hash.isEmpty())
        ADOQuery2.setValue(QStringLiteral("pwd"), hash);
    const QString name = ADOQuery2.text(QStringLiteral("usr"));
    ADOQuery2.post();
    // A rename moves the rights rows: with the row stored as op and posted as ops, every tmenu row
    // of op becomes a row of ops.
    if (m_storedName && name != *m_storedName)
        ExecQuery(ADOQuery4, QStringLiteral("update tmenu set usr=? where usr=?"), {name, *m_storedName});
    if (createMenu) {
        // Rows under the name from before this user (left by older data)
        // are not this user's rights.
        if (!m_storedName)
            ExecQuery(ADOQuery4, QStringLiteral("delete from tmenu where usr=?"), {name});
        // Reloads the rights for the posted name, so appendRight sees which nama_menu rows already
        // exist and adds only the missing ones from FullRights.
        OpenQuery(ADOQuery3, kRightsSql, {name});
        for (const RightsRow &r : FullRights())
            appendRight(name, r.name, r.caption, r.level);
    }
    tx.commit();
    // Set only after the commit: if anything above throws, m_storedName keeps its old value, and a
    // retry still treats the row as new or renames it from the right name.
    m_storedName = name;
}

void Tfotoritas_user::appendRight(const QString &user, const QString &name, const QString &caption, int level)
{
    // A user's rows already hold this page or toolbar when "Create Menu"
    // runs again after the boxes were changed: only missing rows are added.
    for (int r = 0; r < ADOQuery3.rowCount(); ++r)
        if (ADOQuery3.valueAt(r, QStringLiteral("nama_menu")).toString() == name)
            return;
    // A new row is ticked and takes the given level, which applyGroupRule reads as 0 for a page
    // and 1 for a toolbar.
    ADOQuery3.append();
    ADOQuery3.setValue(QStringLiteral("usr"), user);
    ADOQuery3.setValue(QStringLiteral("nama_menu"), name);
    ADOQuery3.setValue(QStringLiteral("caption_menu"), caption);
    ADOQuery3.setValue(QStringLiteral("status"), true);
    ADOQuery3.setValue(QStringLiteral("lvl"), level);
    ADOQuery3.post();
}

void Tfotoritas_user::bcreateClick()
{
    // Both boxes are checked, trimmed, before any database work, so a password of spaces only is
    // refused here.
    if (Trim(cxDBTextEdit1->text()).isEmpty()) {
        MessageDlg(QStringLiteral("Isikan Dahulu User nya."), MsgType::Information, mbOK);
        cxDBTextEdit1->setFocus();
        return;
    }
    if (Trim(cxDBTextEdit2->text()).isEmpty()) {
        MessageDlg(QStringLiteral("Isikan Dahulu Passwordnya nya."), MsgType::Information, mbOK);
        cxDBTextEdit2->setFocus();
        return;
    }
    Pattern->guarded([this] {
        if (nameTaken()) {
            MessageDlg(NameTaken, MsgType::Information, mbOK);
            cxDBTextEdit1->setFocus();
            return;
        }
        try {
            storeUser(true);
        } catch (const AppError &) {
            // Nothing of a failed run is stored; the grid shows what is.
            try {
                // After a failed first store m_storedName is still empty, so the grid is reloaded
                // for the typed name. A failure of this reload is dropped, so the original error
                // is the one rethrown.
                OpenQuery(ADOQuery3, kRightsSql, {m_storedName.value_or(ADOQuery2.text(QStringLiteral("usr")))});
            } catch (const AppError &) {
            }
            throw;
        }
    });
}

void Tfotoritas_user::setStatus(int row, bool status)
{
    // Each change is posted at once, so every tick the rule makes is stored row by row.
    ADOQuery3.setCurrentRow(row);
    if (ADOQuery3.state() == Query::Browse)
        ADOQuery3.edit();
    ADOQuery3.setValue(QStringLiteral("status"), status);
    ADOQuery3.post();
}

void Tfotoritas_user::applyGroupRule(int row)
{
    Query &q = ADOQuery3;
    const auto level = [&q](int r) { return q.valueAt(r, QStringLiteral("lvl")); };
    const auto status = [&q](int r) { return q.valueAt(r, QStringLiteral("status")).toLongLong() != 0; };
    const QVariant lvl = level(row);
    if (lvl.isNull())
        return;
    // The new value is the opposite of the stored status, so the rule works from what the row
    // holds.
    const bool ticked = !status(row);
    if (lvl.toInt() == 0) {
        // A page ticks or clears all of its toolbars.
        setStatus(row, ticked);
        // The span ends at the next row whose level is 0; rows with no level inside it are set as
        // well.
        for (int r = row + 1; r < q.rowCount() && !(!level(r).isNull() && level(r).toInt() == 0); ++r)
            setStatus(r, ticked);
    } else if (lvl.toInt() == 1) {
        // A page stays ticked while any of its toolbars is.
        setStatus(row, ticked);
        // Example: a page at row 2 has toolbars at rows 3 and 4, with row 3 ticked and row 4 not.
        // Clearing row 3 finds page 2, sees no ticked toolbar and clears the page. Levels other
        // than 0 and 1 change nothing.
        int page = row - 1;
        while (page >= 0 && (level(page).isNull() || level(page).toInt() != 0))
            --page;
        if (page < 0)
            return;
        bool any = false;
        for (int r = page + 1; r < q.rowCount() && !(!level(r).isNull() && level(r).toInt() == 0); ++r)
            any = any || status(r);
        setStatus(page, any);
    }
}

void Tfotoritas_user::cxGridDBTableView1EditChanged(int row, int column)
{
    if (column != 1 || ADOQuery3.recordCount() < 1)
        return;
    if (!ADOQuery3.setCurrentRow(row))
        return;
    Pattern->guarded([this, row] {
        try {
            applyGroupRule(row);
        } catch (const AppError &) {
            // A row whose store failed is not left pending.
            ADOQuery3.cancel();
            ADOQuery3.setCurrentRow(row);
            throw;
        }
        // setStatus leaves the cursor on the last row it changed, so the toggled row is selected
        // again.
        ADOQuery3.setCurrentRow(row);
    });
}

void Tfotoritas_user::btnsimpanClick()
{
    // The name check runs only while the user row is pending, and a failed look-up counts as not
    // taken.
    if (ADOQuery2.isEditing()) {
        bool taken = false;
        try {
            taken = nameTaken();
        } catch (const AppError &) {
        }
        if (taken) {
            MessageDlg(NameTaken, MsgType::Information, mbOK);
            cxDBTextEdit1->setFocus();
            return;
        }
    }
    // Failures of these two stores are not reported.
    try {
        // Called without Create Menu, so isaktif is not set and no rights rows are made.
        storeUser(false);
    } catch (const AppError &) {
    }
    try {
        if (ADOQuery3.isEditing())
            ADOQuery3.post();
    } catch (const AppError &) {
    }
    Pattern->guarded([this] {
        ADOQuery1.cancel();
        RefreshList();
    });
}

void Tfotoritas_user::removeAddedUser()
{
    // Only the row this add stored goes, found by its identity rather than
    // by the name typed: a user who had that name before is never touched.
    if (!m_storedName)
        return;
    // ADOQuery2.remove() deletes the row this add posted, and the rights under m_storedName go in
    // the same transaction; m_storedName is cleared only after the commit.
    WriteTransaction tx(ConnectionOf(ADOQuery2));
    ADOQuery2.remove();
    ExecQuery(ADOQuery4, QStringLiteral("delete from tmenu where usr=?"), {*m_storedName});
    tx.commit();
    m_storedName.reset();
}

void Tfotoritas_user::btnbatalClick()
{
    Pattern->guarded([this] {
        // In add mode, a user already stored by Create Menu is removed along with its rights; in
        // edit mode nothing stored is deleted.
        if (Pattern->AddMode)
            removeAddedUser();
        ADOQuery1.cancel();
    });
}
