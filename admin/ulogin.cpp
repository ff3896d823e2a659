/*
 * The login dialog. The user types a name and password; Enter in the name field moves to the
 * password, and Enter there or Ok runs the check. The check reads active tuser rows with the typed
 * name through ADOQuery1 and tests the typed password against each row's stored hash with
 * VerifyPassword. On a match, ApplyMenuRights reads the user's tmenu rows through the main
 * window's adqry and shows or hides ribbon tabs and toolbars; the main window's login button then
 * reads "Logout" and the dialog closes. A std::exception during the check shows ShowConnectionLost
 * and also closes the dialog.
 */
#include "ulogin.h"
#include "forminstance.h"
#include "altkeyguard.h"
#include "browseedit.h"
#include "messages.h"
#include "passwords.h"
#include "ribbon.h"
#include "umain.h"
#include "umodul.h"
#include "windowframe.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// The first instance registers itself; later ones leave the global as it is.
Tflogin *flogin = nullptr;

namespace {

// Return on the main keys and Enter on the keypad both move on.
bool IsEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

Tflogin::Tflogin(QWidget *parent)
    : QDialog(parent, DialogFlags()), ADOQuery1(ModuleConnection(), this)
{
    InstallAltKeyGuard();
    setObjectName(QStringLiteral("flogin"));
    ADOQuery1.setObjectName(QStringLiteral("ADOQuery1"));
    if (!flogin)
        flogin = this;
    setWindowTitle(QStringLiteral("Login"));
    setFixedSize(372, 216);
    UseDialogFrame(this);

    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DialogYesButton).pixmap(40, 40));
    auto *title = new QLabel(QStringLiteral("Login"), this);
    QFont bold = title->font();
    bold.setBold(true);
    // The title is 1.3 times the default size, e.g. 8 points becomes 10.4.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    auto *subtitle = new QLabel(QStringLiteral("Login Ke Program"), this);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(0);
    heading->addWidget(title);
    heading->addWidget(subtitle);
    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(heading, 1);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    cxTextEdit1 = new QLineEdit(this);
    cxTextEdit1->setObjectName(QStringLiteral("cxTextEdit1"));
    cxTextEdit2 = new QLineEdit(this);
    cxTextEdit2->setObjectName(QStringLiteral("cxTextEdit2"));
    cxTextEdit2->setEchoMode(QLineEdit::Password);
    // Both fields route their key presses through eventFilter, so Enter is handled before the
    // field itself sees it.
    cxTextEdit1->installEventFilter(this);
    cxTextEdit2->installEventFilter(this);

    blogin = new QPushButton(QStringLiteral("&Ok"), this);
    blogin->setObjectName(QStringLiteral("blogin"));
    bbatal = new QPushButton(QStringLiteral("&Batal"), this);
    bbatal->setObjectName(QStringLiteral("bbatal"));
    // Enter is the edits' own key here, not a default button's.
    blogin->setAutoDefault(false);
    bbatal->setAutoDefault(false);
    connect(blogin, &QPushButton::clicked, this, &Tflogin::bloginClick);
    connect(bbatal, &QPushButton::clicked, this, &Tflogin::bbatalClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(blogin);
    buttons->addWidget(bbatal);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(line);
    lay->addWidget(new QLabel(QStringLiteral("User :"), this));
    lay->addWidget(cxTextEdit1);
    lay->addWidget(new QLabel(QStringLiteral("Password :"), this));
    lay->addWidget(cxTextEdit2);
    lay->addStretch(1);
    lay->addLayout(buttons);
}

Tflogin::~Tflogin()
{
    ReleaseInstance(flogin, this);
}

void Tflogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows the program makes clear the fields; a spontaneous show from the window system,
    // such as restoring from minimised, keeps what was typed.
    if (!event->spontaneous())
        FormShow();
}

void Tflogin::FormShow()
{
    cxTextEdit1->clear();
    cxTextEdit2->clear();
    cxTextEdit1->setFocus();
}

void Tflogin::keyPressEvent(QKeyEvent *event)
{
    // When SwallowEscape takes the key, QDialog never sees it, so its own Escape handling, which
    // would reject the dialog, is not reached.
    if (!SwallowEscape(event))
        QDialog::keyPressEvent(event);
}

bool Tflogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A true result consumes the key; false lets the field handle it as usual.
        if (watched == cxTextEdit1)
            return cxTextEdit1KeyDown(key);
        if (watched == cxTextEdit2)
            return cxTextEdit2KeyDown(key);
    }
    // Other events, and keys for other objects, go to the base filter.
    return QDialog::eventFilter(watched, event);
}

bool Tflogin::cxTextEdit1KeyDown(QKeyEvent *key)
{
    if (!IsEnter(key))
        return false;
    cxTextEdit2->setFocus();
    // Enter is consumed so the name field never acts on it itself.
    return true;
}

bool Tflogin::cxTextEdit2KeyDown(QKeyEvent *key)
{
    if (!IsEnter(key))
        return false;
    // Enter in the password field takes the same path as pressing Ok.
    bloginClick();
    return true;
}

void Tflogin::bloginClick()
{
    // A name that Trim reduces to nothing is refused. The query below still uses the untrimmed
    // text.
    if (Trim(cxTextEdit1->text()).isEmpty()) {
        MessageDlg(QStringLiteral("User Harus Diisi !"), MsgType::Information, mbOK);
        cxTextEdit1->setFocus();
        return;
    }
    if (Trim(cxTextEdit2->text()).isEmpty()) {
        MessageDlg(QStringLiteral("Password Harus Diisi !"), MsgType::Information, mbOK);
        cxTextEdit2->setFocus();
        return;
    }
    // Any std::exception from the queries, including those in ApplyMenuRights, ends in the
    // connection warning and a closed dialog.
    try {
        // The user is found by name (the column ignores letter case); the
        // password is checked against each row's stored hash, never in SQL.
        OpenQuery(ADOQuery1, QStringLiteral("select * from tuser where isaktif and usr=?"), {cxTextEdit1->text()});
        bool matched = false;
        // Rows sharing the name are tried in turn. The loop stops after the first hash that
        // verifies or at end of data, so zero rows leave matched false.
        for (ADOQuery1.first(); !ADOQuery1.eof() && !matched; ADOQuery1.next())
            matched = VerifyPassword(ADOQuery1.text(QStringLiteral("pwd")), cxTextEdit2->text());
        if (!matched) {
            // Both fields are cleared on a failure, so the user retypes both.
            cxTextEdit1->clear();
            cxTextEdit2->clear();
            MessageDlg(QStringLiteral("User dan Password Salah.\r\nCoba Periksa Kembali Inputan Anda."),
                       MsgType::Warning, mbOK);
            cxTextEdit1->setFocus();
            return;
        }
        // "Logout" on the button is what makes the main window's next press hide the pages instead
        // of opening this dialog.
        ApplyMenuRights();
        fmain->AdvGlowButton7->setText(QStringLiteral("Logout"));
        close();
    } catch (const std::exception &) {
        ShowConnectionLost();
        close();
    }
}

void Tflogin::bbatalClick()
{
    close();
}

void Tflogin::ApplyMenuRights()
{
    Query &q = fmain->adqry;
    // The rights rows are keyed by the typed name. This needs the main window to exist, since its
    // query is borrowed.
    OpenQuery(q, QStringLiteral("SELECT * FROM tmenu WHERE usr=?"), {cxTextEdit1->text()});
    // With no rows nothing changes, so the pages hidden at start-up stay hidden.
    if (q.recordCount() == 0)
        return;
    Ribbon *ribbon = fmain->AdvToolBarPager1;
    // Names are compared with their letter case: they are component names.
    // Only the first four pages' toolbars are walked; the "Info" page's never is.
    for (q.first(); !q.eof(); q.next()) {
        const QString name = q.text(QStringLiteral("nama_menu"));
        const bool shown = q.asBool(QStringLiteral("status"));
        // Each row's name is compared with every page's object name, and a match sets that tab's
        // visibility.
        for (int i = 0; i < ribbon->pageCount(); ++i) {
            if (ribbon->page(i)->objectName() == name)
                ribbon->setTabVisible(i, shown);
        }
        for (int i = 0; i <= 3 && i < ribbon->pageCount(); ++i) {
            for (RibbonToolBar *tb : ribbon->page(i)->toolBars()) {
                // A name matching both a page and a toolbar sets both. A later row with the same
                // name overrides an earlier one.
                if (tb->objectName() == name)
                    tb->setShown(shown);
            }
        }
    }
}
