// The frame of every window but the main one: the flags and the window
// manager hints that ask for a title and border only, the centring at every
// showing, and the window manager's close and minimise doing nothing.
#include "dbfixture.h"
#include "scriptedui.h"
#include "uidentitas.h"
#include "uimportjam.h"
#include "uinfo.h"
#include "uinpjam.h"
#include "ukonekDB.h"
#include "ulogin.h"
#include "umain.h"
#include "umjam.h"
#include "umkategori.h"
#include "umodul.h"
#include "uotoritas_user.h"
#include "usetjamaktif.h"
#include "uwalpaper.h"
#include "windowframe.h"

#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>
#include <functional>
#include <memory>

namespace {

using Make = std::function<QDialog *()>;

const QList<QPair<const char *, Make>> &Windows()
{
    static const QList<QPair<const char *, Make>> list = {
        {"Login", [] { return new Tflogin; }},
        {"Master Kategori", [] { return new Tfmkategori; }},
        {"Master Jam", [] { return new Tfmjam; }},
        {"Input Jam", [] { return new Tfinpjam; }},
        {"Set Aktif", [] { return new Tfsetjamaktif; }},
        {"Import Jam", [] { return new Tfimportjam; }},
        {"Otoritas User", [] { return new Tfotoritas_user; }},
        {"Konek DB", [] { return new TfkonekDB; }},
        {"Identitas", [] { return new Tfidentitas; }},
        {"Set Walpaper", [] { return new Tfwalpaper; }},
        {"Info", [] { return new Tfinfo; }},
    };
    return list;
}

constexpr Qt::WindowFlags kButtons = Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                     Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
                                     Qt::WindowContextHelpButtonHint;

// A close as the window manager sends it (its close box, Alt+F4).
void CloseFromWindowManager(QWidget *w)
{
    QCloseEvent e;
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::instance()->notify(w, &e);
}

QRect Available(const QWidget *w)
{
    return (w->screen() ? w->screen() : QGuiApplication::primaryScreen())->availableGeometry();
}

} // namespace

class TstFrames : public QObject
{
    Q_OBJECT
    DbFixture db{true};
    std::unique_ptr<Tfmodul> modul;
    ScriptedUi ui;

    std::unique_ptr<QDialog> make(int i)
    {
        std::unique_ptr<QDialog> w(Windows().at(i).second());
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    }

    void windowTable()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < Windows().size(); ++i)
            QTest::newRow(Windows().at(i).first) << i;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Velmor"));
        modul = std::make_unique<Tfmodul>();
        QVERIFY(modul->ConnectDatabase(db.path()));
    }

    // Qt alone writes no decorations for a title without buttons; the hints
    // written instead ask for a title and a border, and for moving only
    // (resizing too where the window is not of fixed size).
    void motifHints_data()
    {
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<quint32>("functions");
        QTest::newRow("fixed size") << false << quint32(MotifWmHints::FuncMove);
        QTest::newRow("resizable") << true << quint32(MotifWmHints::FuncMove | MotifWmHints::FuncResize);
    }
    void motifHints()
    {
        QFETCH(bool, resizable);
        QFETCH(quint32, functions);
        const MotifWmHints h = DialogMotifHints(resizable);
        QCOMPARE(h.flags, quint32(MotifWmHints::FlagFunctions | MotifWmHints::FlagDecorations));
        QCOMPARE(h.functions, functions);
        QCOMPARE(h.decorations, quint32(MotifWmHints::DecorTitle | MotifWmHints::DecorBorder));
        // As a window manager reads them: no close, minimise, maximise or menu.
        QCOMPARE(h.functions & (MotifWmHints::FuncAll | MotifWmHints::FuncClose | MotifWmHints::FuncMinimize |
                                MotifWmHints::FuncMaximize),
                 0u);
        QCOMPARE(h.decorations & (MotifWmHints::DecorAll | MotifWmHints::DecorMenu | MotifWmHints::DecorMinimize |
                                  MotifWmHints::DecorMaximize),
                 0u);
    }

    void dialogFrame_data() { windowTable(); }
    void dialogFrame()
    {
        QFETCH(int, index);
        auto w = make(index);
        QCOMPARE(w->windowType(), Qt::Dialog);
        const Qt::WindowFlags f = w->windowFlags();
        QVERIFY(f.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(f.testFlag(Qt::WindowTitleHint));
        QCOMPARE(f & kButtons, Qt::WindowFlags());
        QCOMPARE(w->minimumSize(), w->maximumSize());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // On an X server the hints are read back from the window itself.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QCOMPARE(WrittenMotifHints(w.get()), std::optional<MotifWmHints>(DialogMotifHints(false)));
        // The window manager's close box and Alt+F4 leave it open, and so
        // does Escape: only the window's own buttons close it.
        CloseFromWindowManager(w.get());
        QVERIFY(w->isVisible());
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QVERIFY(w->isVisible());
        w->hide();
    }

    // Centred on the screen at every showing, the first and the later ones,
    // wherever it was left.
    void centredAtEveryShowing_data() { windowTable(); }
    void centredAtEveryShowing()
    {
        QFETCH(int, index);
        auto w = make(index);
        const QRect centred(CentredPos(Available(w.get()), w->size()), w->size());
        for (int showing = 1; showing <= 3; ++showing) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            QCOMPARE(w->geometry(), centred);
            w->move(7 * showing, 11 * showing);   // the user moves it away
            QCOMPARE(w->pos(), QPoint(7 * showing, 11 * showing));
            w->hide();
        }
    }

    void centredPos_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("pos");
        QTest::newRow("screen") << QRect(0, 0, 1280, 800) << QSize(372, 216) << QPoint(454, 292);
        QTest::newRow("below a panel") << QRect(0, 30, 1280, 770) << QSize(483, 422) << QPoint(398, 204);
        QTest::newRow("second screen") << QRect(1920, 0, 1024, 768) << QSize(201, 263) << QPoint(2331, 252);
        QTest::newRow("larger than the area") << QRect(0, 0, 400, 300) << QSize(748, 486) << QPoint(-174, -93);
    }
    void centredPos()
    {
        QFETCH(QRect, area);
        QFETCH(QSize, size);
        QFETCH(QPoint, pos);
        QCOMPARE(CentredPos(area, size), pos);
    }

    // A minimise from the window manager (openbox offers the button whatever
    // the hints say) is undone: the modal window and the program stay in
    // sight.
    void minimisedDialogComesBack()
    {
        auto w = make(1);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(!w->isMinimized());
        QVERIFY(w->isVisible());
    }

    // The main window keeps its ordinary frame with the system buttons.
    void mainWindowKeepsItsFrame()
    {
        Tfmain m;
        QCOMPARE(m.windowType(), Qt::Window);
        QVERIFY(!m.windowFlags().testFlag(Qt::CustomizeWindowHint));
        QVERIFY(!m.windowIcon().isNull());
    }

    // Message boxes: the same flags; the window manager's close still answers
    // them as their rules say.
    void messageBoxFrame()
    {
        SetUi(nullptr);
        Qt::WindowFlags flags;
        bool closedByManager = false;
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            flags = box->windowFlags();
            CloseFromWindowManager(box);
            closedByManager = !box->isVisible();
        });
        const int answer = Ui().messageBox(QStringLiteral("Velmor"), QStringLiteral("Tanya?"), MsgType::Confirmation,
                                           mbYes | mbNo | mbCancel);
        SetUi(&ui);
        QVERIFY(closedByManager);
        QCOMPARE(answer, int(mrCancel));
        QCOMPARE(flags & kButtons, Qt::WindowFlags());
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    }
};

QTEST_MAIN(TstFrames)
#include "tst_frames.moc"
