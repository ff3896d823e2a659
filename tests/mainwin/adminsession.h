#pragma once
// One start of the administration program in a test, and the users and
// rights rows a test gives it.
#include "dbfixture.h"
#include "passwords.h"
#include "ribbon.h"
#include "scriptedui.h"
#include "ulogin.h"
#include "umain.h"
#include "umodul.h"
#include "apppaths.h"

#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <memory>

// One start of the administration program over a program folder, as main()
// does it: data module, main window, login window.
struct Session
{
    ScriptedUi ui;
    std::unique_ptr<Tfmodul> modul;
    std::unique_ptr<Tfmain> main;

    explicit Session(const QString &programDir)
    {
        // Every window looks beside the program for its files.
        SetProgramDir(programDir);
        modul = std::make_unique<Tfmodul>();
        main = std::make_unique<Tfmain>(programDir);
        new Tflogin(main.get());
    }
    ~Session()
    {
        main.reset();
        modul.reset();
        SetProgramDir(QString());
    }

    Ribbon *ribbon() const { return main->AdvToolBarPager1; }
    RibbonToolBar *toolBar(const QString &name) const { return main->findChild<RibbonToolBar *>(name); }
    QToolButton *button(const QString &name) const { return main->findChild<QToolButton *>(name); }

    QStringList visibleTabs() const
    {
        QStringList out;
        for (int i = 0; i < ribbon()->pageCount(); ++i)
            if (ribbon()->isTabVisible(i))
                out << ribbon()->page(i)->objectName();
        return out;
    }
    QStringList hiddenToolBars() const
    {
        QStringList out;
        for (int i = 0; i < ribbon()->pageCount(); ++i)
            for (RibbonToolBar *tb : ribbon()->page(i)->toolBars())
                if (!tb->isShown())
                    out << tb->objectName();
        return out;
    }

    // Opens the login from the ribbon and types as a user would.
    void login(const QString &user, const QString &password, bool enterKeys = false)
    {
        QTest::mouseClick(main->AdvGlowButton7, Qt::LeftButton);
        QVERIFY(flogin && flogin->isVisible());
        QVERIFY(flogin->isModal());
        QTest::keyClicks(flogin->cxTextEdit1, user);
        QTest::keyClicks(flogin->cxTextEdit2, password);
        if (enterKeys) {
            QTest::keyClick(flogin->cxTextEdit1, Qt::Key_Return);
            QCOMPARE(flogin->focusWidget(), flogin->cxTextEdit2);
            QTest::keyClick(flogin->cxTextEdit2, Qt::Key_Enter);
        } else {
            QTest::mouseClick(flogin->blogin, Qt::LeftButton);
        }
    }
    void logout()
    {
        QCOMPARE(main->AdvGlowButton7->text(), QStringLiteral("Logout"));
        QTest::mouseClick(main->AdvGlowButton7, Qt::LeftButton);
        QCOMPARE(main->AdvGlowButton7->text(), QStringLiteral("Login"));
    }
};

inline void AddUser(DbFixture &fx, const QString &user, const QString &password, bool active = true)
{
    // Hashing is slow on purpose; each password is hashed once per run.
    static QHash<QString, QString> hashes;
    if (!hashes.contains(password))
        hashes.insert(password, HashPassword(password));
    fx.exec(QStringLiteral("insert into tuser (usr, pwd, isaktif) values (?, ?, ?)"),
            {user, hashes.value(password), active ? 1 : 0});
}

// Rights rows as "name=1", "name=0" or "name=null", in select order.
inline void AddRights(DbFixture &fx, const QString &user, const QStringList &rows)
{
    for (const QString &r : rows) {
        const QString name = r.section(QLatin1Char('='), 0, 0);
        const QString st = r.section(QLatin1Char('='), 1);
        fx.exec(QStringLiteral("insert into tmenu (usr, nama_menu, caption_menu, status, lvl) values (?, ?, '', ?, 0)"),
                {user, name, st == QLatin1String("null") ? QVariant() : QVariant(st.toInt())});
    }
}

