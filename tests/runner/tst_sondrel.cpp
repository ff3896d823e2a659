#include "scriptedui.h"
#include "runnertest.h"
#include "usondrel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>
#include <QCloseEvent>
#include <QHeaderView>
#include <QScreen>
#include "windowframe.h"

class TstSondrel : public QObject
{
    Q_OBJECT
    static const QDate kDay;

    struct Fixture
    {
        Timetable tt;
        FakeClock clock;
        RecordingOutput out;
        WavePlayer player{&out};
        ScriptedUi ui;
        std::unique_ptr<Tfsondrel> w;
        explicit Fixture(bool withDatabase = true, QTime start = QTime(10, 0, 0))
        {
            clock.now = QDateTime(kDay, start);
            tt.category(1, QStringLiteral("Reguler"));
            tt.active(1);
            tt.ring(QStringLiteral("07:00:00"), Fixture_(0), kDay);
            tt.ring(QStringLiteral("10:00:02"), Fixture_(1), kDay);
            tt.ring(QStringLiteral("12:00:00"), Fixture_(2), kDay);
            w = std::make_unique<Tfsondrel>(&player, clock.fn());
            w->loop.setProgramDir(withDatabase ? tt.db.dir() : QStringLiteral("/nonexistent"));
        }
        static QString Fixture_(int i)
        {
            static const char *const f[] = {"u8_mono_11025.wav", "s16_stereo_22050.wav", "s24_mono_48000.wav"};
            return ::Fixture(QLatin1String(f[i]));
        }
        template <typename T>
        T *get(const char *name)
        {
            T *c = w->findChild<T *>(QLatin1String(name));
            if (!c)
                qFatal("no %s", name);
            return c;
        }
        QString box(const char *name) { return get<QLineEdit>(name)->text(); }
        // tbunyi, once it holds what the runner holds.
        QStringList fileList()
        {
            if (!w->loop.waitUntilWritten())
                qWarning("tbunyi could not be written");
            return tt.list();
        }
        void second(const QString &t)
        {
            clock.at(t);
            if (w->loop.Timer1.isEnabled()) {
                w->loop.Timer1Timer();
                w->loop.waitUntilWritten();
            }
            if (w->loop.Timer2.isEnabled())
                w->loop.Timer2Timer();
        }
    };

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Sondrel")); }

    void layoutAsDesigned()
    {
        Fixture f;
        Tfsondrel &w = *f.w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Corvane"));
        QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
        QCOMPARE(w.width(), Tfsondrel::kWideClient);   // designed width until start-up
        w.show();
        QCOMPARE(w.width(), Tfsondrel::kSmallClient);
        QCOMPARE(w.minimumSize(), w.maximumSize());   // not resizable
        QCOMPARE(f.get<QPushButton>("RzBitBtn1")->text(), QStringLiteral("Keluar"));
        QCOMPARE(f.get<QPushButton>("RzBitBtn2")->text(), QStringLiteral("Minimize"));
        QCOMPARE(f.get<QPushButton>("RzBitBtn3")->text(), QStringLiteral(">>"));
        QCOMPARE(f.get<QPushButton>("RzBitBtn4")->text(), QStringLiteral("Ok"));
        QCOMPARE(f.get<QLabel>("RzLabel1")->text(), QStringLiteral("Kategori"));
        QCOMPARE(f.get<QLabel>("RzLabel2")->text(), QStringLiteral("Jam Sekarang"));
        QCOMPARE(f.get<QLabel>("RzLabel3")->text(), QStringLiteral("Jam Bunyi"));
        QCOMPARE(f.get<QLabel>("RzLabel4")->text(), QStringLiteral("Dimajukan :"));
        for (const char *name : {"RzEdit1", "RzEdit2", "RzEdit3", "RzEdit4", "RzEdit5"})
            QVERIFY(f.get<QLineEdit>(name)->isReadOnly());
        // Beyond the panels' edges: never seen, but still in the tab order.
        const QWidget *panel1 = f.get<QWidget>("RzPanel1");
        const QWidget *panel2 = f.get<QWidget>("RzPanel2");
        for (const char *name : {"RzEdit4", "RzEdit5"})
            QVERIFY(!panel1->rect().intersects(f.get<QWidget>(name)->geometry()));
        for (const char *name : {"RzLabel4", "cxTimeEdit1", "RzBitBtn4"})
            QVERIFY(!panel2->rect().intersects(f.get<QWidget>(name)->geometry()));
        // The grid lies right of the small window.
        QVERIFY(f.get<QWidget>("cxGrid1")->geometry().left() >= Tfsondrel::kSmallClient);
        auto *view = f.get<QTableView>("cxGrid1DBTableView1");
        QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Hari"));
        QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Jam Ke"));
        QCOMPARE(view->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Jam Bunyi"));
        QCOMPARE(view->columnWidth(0), 100);
        QCOMPARE(view->columnWidth(1), 200);
        QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void tabOrderStartsAtKeluar()
    {
        Fixture f;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        QCOMPARE(QApplication::focusWidget(), f.get<QWidget>("RzBitBtn1"));
        QStringList order;
        for (int i = 0; i < 11; ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order, QStringList({"RzBitBtn1", "RzBitBtn2", "RzEdit4", "cxGrid1DBTableView1", "RzEdit2",
                                     "RzEdit1", "RzEdit3", "RzBitBtn4", "cxTimeEdit1", "RzBitBtn3", "RzEdit5"}));
    }

    void boxesShowTheRingLoop()
    {
        Fixture f;
        f.w->show();
        QCOMPARE(f.box("RzEdit3"), QStringLiteral("Reguler"));
        QCOMPARE(f.box("RzEdit1"), QStringLiteral("10:00:00"));
        QCOMPARE(f.box("RzEdit2"), QStringLiteral("07:00:00"));
        QCOMPARE(f.box("RzEdit4"), QStringLiteral("1"));
        QCOMPARE(f.box("RzEdit5"), Fixture::Fixture_(0));
        auto *view = f.get<QTableView>("cxGrid1DBTableView1");
        QCOMPARE(view->model()->rowCount(), 3);
        f.second(QStringLiteral("10:00:01"));
        QCOMPARE(f.box("RzEdit2"), QStringLiteral("10:00:02"));
        QCOMPARE(f.box("RzEdit4"), QStringLiteral("2"));
        QCOMPARE(view->model()->rowCount(), 2);
        QCOMPARE(view->model()->index(0, 2).data().toString(), QStringLiteral("10:00:02"));
        f.second(QStringLiteral("10:00:02"));
        QCOMPARE(f.out.played, QStringList{"s16_stereo_22050.wav"});
        QCOMPARE(f.box("RzEdit2"), QStringLiteral("12:00:00"));
    }

    void widenAndNarrow()
    {
        Fixture f;
        f.w->show();
        auto *btn = f.get<QPushButton>("RzBitBtn3");
        const int left = f.w->x();
        QTest::mouseClick(btn, Qt::LeftButton);
        QCOMPARE(f.w->width(), Tfsondrel::kWideClient);
        QCOMPARE(btn->text(), QStringLiteral("<<"));
        QCOMPARE(f.w->x(), left);
        QTest::mouseClick(btn, Qt::LeftButton);
        QCOMPARE(f.w->width(), Tfsondrel::kSmallClient);
        QCOMPARE(btn->text(), QStringLiteral(">>"));
    }

    // Without its database the window keeps its designed width, runs the
    // clock and says so once.
    void withoutDatabase()
    {
        Fixture f(false);
        f.w->show();
        QCOMPARE(f.w->width(), Tfsondrel::kWideClient);
        QCOMPARE(f.box("RzEdit2"), QStringLiteral("00:00:00"));
        QCOMPARE(f.ui.boxes.size(), 1);
        QCOMPARE(f.ui.boxes[0].caption, QStringLiteral("Sondrel"));
        QVERIFY(f.ui.boxes[0].text.contains(QStringLiteral("dbfile/DBVelmor2010.mdb"), Qt::CaseInsensitive));
        f.second(QStringLiteral("10:00:01"));
        f.second(QStringLiteral("10:00:02"));
        QCOMPARE(f.box("RzEdit1"), QStringLiteral("10:00:02"));
        QCOMPARE(f.ui.boxes.size(), 1);
        auto *btn = f.get<QPushButton>("RzBitBtn3");
        QTest::mouseClick(btn, Qt::LeftButton);
        QCOMPARE(f.w->width(), Tfsondrel::kWideClient);
        QCOMPARE(btn->text(), QStringLiteral("<<"));
    }

    // The offset is typed into the hidden editor and "Ok" pressed, all from
    // the keyboard.
    void timeShiftFromKeyboard()
    {
        Fixture f;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        auto *edit = f.get<QAbstractSpinBox>("cxTimeEdit1");
        QCOMPARE(edit->text(), QStringLiteral("00:00:00"));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Up);   // hours up by one
        QCOMPARE(edit->text(), QStringLiteral("01:00:00"));
        QTest::keyClick(edit, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), f.get<QWidget>("RzBitBtn4"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(f.fileList(), QStringList({"1|08:00:00|0", "2|11:00:02|0", "3|13:00:00|0"}));
        // The boxes show the new times after the next tick.
        QCOMPARE(f.box("RzEdit2"), QStringLiteral("07:00:00"));
        f.second(QStringLiteral("10:00:01"));
        QCOMPARE(f.box("RzEdit2"), QStringLiteral("11:00:02"));
        QVERIFY(f.ui.boxes.isEmpty());
    }

    // An offset typed the way people write times moves the rings by the
    // time it means, whether or not the field took the text before "Ok".
    void typedOffsetShiftsByTheTimeItMeans_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("first");
        QTest::newRow("minutes") << "0:05" << "07:05:00";
        QTest::newRow("dot") << "1.30" << "08:30:00";
        QTest::newRow("digits") << "0130" << "08:30:00";
        QTest::newRow("seconds") << "0:00:30" << "07:00:30";
        QTest::newRow("short minutes") << "0:5" << "07:05:00";
    }
    void typedOffsetShiftsByTheTimeItMeans()
    {
        QFETCH(QString, typed);
        QFETCH(QString, first);
        Fixture f;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        auto *edit = f.get<QAbstractSpinBox>("cxTimeEdit1");
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), f.get<QWidget>("RzBitBtn4"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(f.fileList().value(0), QStringLiteral("1|%1|0").arg(first));
        QVERIFY(f.ui.boxes.isEmpty());
    }

    // A ring time that is no time is reported once by the tick; every press
    // of "Ok" after that still moves the rings that have a time, without a
    // box of its own.
    void timeShiftPassesOverRingThatIsNoTime()
    {
        Fixture f;
        f.tt.ring(QStringLiteral("nanti"), Fixture::Fixture_(0), kDay);
        f.w->show();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        // A text that is no time comes first in today's list.
        QCOMPARE(f.fileList(), QStringList({"1|nanti|0", "2|07:00:00|0", "3|10:00:02|0", "4|12:00:00|0"}));
        f.second(QStringLiteral("10:00:01"));
        QCOMPARE(f.ui.texts(), QStringList{"'nanti' is not a valid time."});

        auto *edit = f.get<QAbstractSpinBox>("cxTimeEdit1");
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Up);
        QCOMPARE(edit->text(), QStringLiteral("01:00:00"));
        QTest::keyClick(edit, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), f.get<QWidget>("RzBitBtn4"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(f.fileList(), QStringList({"1|nanti|1", "2|08:00:00|0", "3|11:00:02|0", "4|13:00:00|0"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(f.fileList(), QStringList({"1|nanti|1", "2|09:00:00|0", "3|12:00:02|0", "4|14:00:00|0"}));
        QCOMPARE(f.ui.boxes.size(), 1);

        // The bell moved away from 10:00:02: nothing sounds then, and the
        // window takes up the shifted ring.
        f.second(QStringLiteral("10:00:02"));
        QCOMPARE(f.box("RzEdit2"), QStringLiteral("12:00:02"));
        QVERIFY(f.out.played.isEmpty());
        QCOMPARE(f.ui.boxes.size(), 1);
    }

    // The shift holds in the runner when the file cannot follow it; the next
    // tick says why, once, in the standard error box with the runner's title.
    void timeShiftTheFileCannotFollow()
    {
        Fixture f;
        f.w->show();
        QVERIFY(f.w->loop.waitUntilWritten());
        f.tt.db.exec(QStringLiteral("drop table tbunyi"));
        auto *edit = f.get<QAbstractSpinBox>("cxTimeEdit1");
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Up);
        QTest::mouseClick(f.get<QPushButton>("RzBitBtn4"), Qt::LeftButton);
        QVERIFY(f.ui.boxes.isEmpty());
        QVERIFY(!f.w->loop.waitUntilWritten());
        f.second(QStringLiteral("10:00:01"));
        QCOMPARE(f.box("RzEdit2"), QStringLiteral("11:00:02"));
        f.second(QStringLiteral("10:00:02"));
        QCOMPARE(f.ui.boxes.size(), 1);
        QVERIFY2(f.ui.boxes[0].text.contains(QStringLiteral("tbunyi")), qPrintable(f.ui.boxes[0].text));
        QCOMPARE(f.ui.boxes[0].caption, QStringLiteral("Sondrel"));
        QCOMPARE(f.ui.boxes[0].type, MsgType::Error);
        QVERIFY(f.out.played.isEmpty());
    }

    // With the notification icon, "Minimize" hides the window (and its
    // taskbar button); the ring still sounds; a double-click on the icon
    // brings the window back with its boxes up to date.
    void minimiseToTrayAndBack()
    {
        Fixture f(true, QTime(10, 0, 1));
        f.w->useTray(true);
        f.w->show();
        f.second(QStringLiteral("10:00:01"));
        QTest::mouseClick(f.get<QPushButton>("RzBitBtn2"), Qt::LeftButton);
        QTRY_VERIFY(!f.w->isVisible());
        f.second(QStringLiteral("10:00:02"));
        QCOMPARE(f.out.played, QStringList{"s16_stereo_22050.wav"});
        emit f.w->RzTrayIcon1->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(f.w->isVisible());
        QVERIFY(!f.w->isMinimized());
        QCOMPARE(f.box("RzEdit2"), QStringLiteral("12:00:00"));
        QCOMPARE(f.w->width(), Tfsondrel::kSmallClient);   // start-up did not run again
        QCOMPARE(f.tt.db.scalar(QStringLiteral("select count(*) from tbunyi where ismati")).toInt(), 2);
        // Other clicks on the icon do nothing.
        QTest::mouseClick(f.get<QPushButton>("RzBitBtn2"), Qt::LeftButton);
        QTRY_VERIFY(!f.w->isVisible());
        emit f.w->RzTrayIcon1->activated(QSystemTrayIcon::Context);
        emit f.w->RzTrayIcon1->activated(QSystemTrayIcon::Trigger);
        QVERIFY(!f.w->isVisible());
    }

    void minimiseWithoutTrayKeepsTaskbarButton()
    {
        Fixture f;
        f.w->useTray(false);
        f.w->show();
        QTest::mouseClick(f.get<QPushButton>("RzBitBtn2"), Qt::LeftButton);
        QTest::qWait(20);
        QVERIFY(f.w->isMinimized());
        QVERIFY(f.w->isVisible());
    }

    // "Keluar" and a close request of the window manager (title bar, Alt+F4,
    // a taskbar's "Close") end the runner alike, with no question.
    void closeEnds_data()
    {
        QTest::addColumn<bool>("fromWindowManager");
        QTest::newRow("Keluar") << false;
        QTest::newRow("window manager") << true;
    }
    void closeEnds()
    {
        QFETCH(bool, fromWindowManager);
        Fixture f;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        QSignalSpy closed(f.w.get(), &Tfsondrel::closed);
        if (fromWindowManager) {
            // The window manager's request arrives as a spontaneous close;
            // Qt hides the window when it is accepted.
            QCloseEvent e;
            QSpontaneKeyEvent::setSpontaneous(&e);
            QApplication::instance()->notify(f.w.get(), &e);
            QVERIFY(e.isAccepted());
        } else {
            QTest::mouseClick(f.get<QPushButton>("RzBitBtn1"), Qt::LeftButton);
            QVERIFY(!f.w->isVisible());
        }
        QCOMPARE(closed.size(), 1);
        QVERIFY(f.ui.boxes.isEmpty());   // no question
    }

    // A title and a border, no title-bar buttons; the small window opens at
    // the centre of the screen, and comes back from the notification icon
    // where it was left.
    void frameAndPlace()
    {
        Fixture f;
        Tfsondrel &w = *f.w;
        QCOMPARE(w.windowType(), Qt::Window);
        QVERIFY(w.windowFlags().testFlag(Qt::CustomizeWindowHint));
        QVERIFY(w.windowFlags().testFlag(Qt::WindowTitleHint));
        QCOMPARE(w.windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
                 Qt::WindowFlags());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect area = w.screen()->availableGeometry();
        QCOMPARE(w.geometry(), QRect(CentredPos(area, QSize(Tfsondrel::kSmallClient, Tfsondrel::kHeight)),
                                     QSize(Tfsondrel::kSmallClient, Tfsondrel::kHeight)));
        w.move(40, 30);
        w.hide();
        w.show();
        QCOMPARE(w.pos(), QPoint(40, 30));
        // Wider keeps the left edge; the wide client area is the body with the grid.
        QTest::mouseClick(f.get<QPushButton>("RzBitBtn3"), Qt::LeftButton);
        QCOMPARE(w.pos(), QPoint(40, 30));
        QCOMPARE(w.width(), 719);
        const QWidget *grid = f.get<QWidget>("cxGrid1");
        QCOMPARE(grid->geometry().right() + 1, w.width());
    }

    // The grid's header is drawn in the grid's own font, Verdana 16 px.
    void gridHeaderFont()
    {
        Fixture f;
        auto *view = f.get<QTableView>("cxGrid1DBTableView1");
        QCOMPARE(view->horizontalHeader()->font().pixelSize(), 16);
        QCOMPARE(view->horizontalHeader()->font().families().value(0), QStringLiteral("Verdana"));
        QCOMPARE(view->font().pixelSize(), 16);
    }
};

const QDate TstSondrel::kDay(2024, 3, 4);

QTEST_MAIN(TstSondrel)
#include "tst_sondrel.moc"
