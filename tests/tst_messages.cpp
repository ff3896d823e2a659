/*
 * Tests the message-box layer: the rule by which ErrorBoxText ends a text with a full stop, the
 * caption, type and buttons that ShowError and MessageDlg give a box, and the answer a real
 * QMessageBox returns for each way of leaving it. While a ScriptedUi is in scope, each box is
 * recorded in its boxes list instead of being shown, and its answer comes from the answers queue.
 * While a RealBoxes object is in scope, real boxes are shown. OnNextBox then hands the next box to
 * a callback, which ends it the way a user would.
 */
#include "messages.h"
#include "realbox.h"
#include "scriptedui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QtTest>

class TstMessages : public QObject
{
    Q_OBJECT
private slots:
    // The rows follow the last character's code against the full stop. '!' and '"' lie below '.',
    // so those texts are kept as they are. '/' (0x2F) lies just above '.' (0x2E) and gets a stop,
    // as do digits and letters.
    void errorBoxText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Table not found" << "Table not found.";
        QTest::newRow("full stop kept") << "Done." << "Done.";
        QTest::newRow("exclamation sorts before") << "Stop!" << "Stop!";
        QTest::newRow("closing quote sorts before") << "Cannot open file \"/x.wav\"" << "Cannot open file \"/x.wav\"";
        QTest::newRow("slash sorts after") << "path /" << "path /.";
        QTest::newRow("digit") << "code 7" << "code 7.";
        // An empty text stays empty, so the stop rule must not read a last character that does not
        // exist.
        QTest::newRow("empty") << "" << "";
    }
    void errorBoxText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // ErrorBoxText is called directly here; no box is shown.
        QCOMPARE(ErrorBoxText(text), shown);
    }

    void errorBoxUsesApplicationTitle()
    {
        // The application name is set before the box is raised, because the error box takes its
        // caption from it.
        QApplication::setApplicationName(QStringLiteral("Sondrel"));
        ScriptedUi ui;
        // ShowError runs its text through the same rule, so "boom" is recorded as "boom.".
        ShowError(QStringLiteral("boom"));
        QCOMPARE(ui.boxes.size(), 1);
        QCOMPARE(ui.boxes.at(0).caption, QStringLiteral("Sondrel"));
        QCOMPARE(ui.boxes.at(0).text, QStringLiteral("boom."));
        QCOMPARE(ui.boxes.at(0).type, MsgType::Error);
        // The box's buttons are stored as an int, so the flag is cast for QCOMPARE to compare like
        // types.
        QCOMPARE(ui.boxes.at(0).buttons, int(mbOK));
    }

    void scriptedAnswers()
    {
        ScriptedUi ui;
        // Only one answer is queued. The first MessageDlg takes mrNo. The second finds the queue
        // empty and gets mrYes, so with nothing queued a Yes/No confirmation answers Yes.
        ui.answers.enqueue(mrNo);
        QCOMPARE(MessageDlg(QStringLiteral("Anda Ingin Hapus?"), MsgType::Confirmation, mbYes | mbNo), int(mrNo));
        QCOMPARE(MessageDlg(QStringLiteral("Anda Ingin Hapus?"), MsgType::Confirmation, mbYes | mbNo), int(mrYes));
        // A confirmation box is captioned "Confirm", not with the application name.
        QCOMPARE(ui.boxes.at(0).caption, QStringLiteral("Confirm"));
    }

    // The real box: what each way of leaving it answers. Closing it by its
    // own close button (a close event, as the window manager's close button
    // and Alt+F4 send) is no answer, and a confirmation acts unless told No.
    void realBoxAnswers_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        const int yesNo = mbYes | mbNo;
        QTest::newRow("Yes clicked") << yesNo << "click:Yes" << int(mrYes);
        QTest::newRow("No clicked") << yesNo << "click:No" << int(mrNo);
        // Both a bare QCloseEvent and QWidget::close() are checked, since they reach the box by
        // different paths.
        QTest::newRow("close event counts as yes") << yesNo << "close" << int(mrYes);
        QTest::newRow("close() counts as yes") << yesNo << "closeWidget" << int(mrYes);
        // Escape and Alt+N both count as pressing No, not as closing the box.
        QTest::newRow("Escape presses No") << yesNo << "escape" << int(mrNo);
        QTest::newRow("Alt+N presses No") << yesNo << "altN" << int(mrNo);
        // With only OK offered, closing answers mrNone. With Cancel offered, closing answers
        // mrCancel.
        QTest::newRow("OK box closed") << int(mbOK) << "close" << int(mrNone);
        QTest::newRow("OK clicked") << int(mbOK) << "click:OK" << int(mrOk);
        QTest::newRow("Cancel box closed") << (mbOK | mbCancel) << "close" << int(mrCancel);
    }
    void realBoxAnswers()
    {
        QFETCH(int, buttons);
        QFETCH(QString, how);
        QFETCH(int, answer);
        RealBoxes real;
        QString seen;
        // The callback gets the box once it is up. The box's text is written into seen, which is
        // checked after MessageDlg returns.
        OnNextBox(
            [how](QMessageBox *box) {
                if (how == QLatin1String("close")) {
                    QCloseEvent e;
                    // sendEvent delivers the close event synchronously, before the guard timer
                    // below is armed.
                    QApplication::sendEvent(box, &e);
                } else if (how == QLatin1String("closeWidget")) {
                    box->close();
                } else if (how == QLatin1String("escape")) {
                    QTest::keyClick(box, Qt::Key_Escape);
                } else if (how == QLatin1String("altN")) {
                    QTest::keyClick(box, Qt::Key_N, Qt::AltModifier);
                } else {
                    // Drops the six characters of "click:", so "click:Yes" leaves "Yes".
                    const QString caption = how.mid(6);
                    // Button texts carry '&' mnemonic markers (such as "&Yes"), which are removed
                    // before comparing with the caption.
                    for (QAbstractButton *b : box->buttons())
                        if (b->text().remove(QLatin1Char('&')) == caption)
                            QTest::mouseClick(b, Qt::LeftButton);
                }
                // A box the event did not end would hang the test: end it
                // with an answer no row expects.
                QTimer::singleShot(kBoxHangGuardMs, box, [box] { box->done(-1); });
            },
            &seen);
        // MessageDlg blocks until the callback's action, or the hang guard's done(-1), ends the
        // box.
        QCOMPARE(MessageDlg(QStringLiteral("Anda Ingin Hapus?"), MsgType::Confirmation, buttons), answer);
        QCOMPARE(seen, QStringLiteral("Anda Ingin Hapus?"));
    }
};

QTEST_MAIN(TstMessages)
#include "tst_messages.moc"
