#include "messages.h"
#include "scriptedui.h"

#include <QApplication>
#include <QtTest>

class TstMessages : public QObject
{
    Q_OBJECT
private slots:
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
        QTest::newRow("empty") << "" << "";
    }
    void errorBoxText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(text), shown);
    }

    void errorBoxUsesApplicationTitle()
    {
        QApplication::setApplicationName(QStringLiteral("Sondrel"));
        ScriptedUi ui;
        ShowError(QStringLiteral("boom"));
        QCOMPARE(ui.boxes.size(), 1);
        QCOMPARE(ui.boxes.at(0).caption, QStringLiteral("Sondrel"));
        QCOMPARE(ui.boxes.at(0).text, QStringLiteral("boom."));
        QCOMPARE(ui.boxes.at(0).type, MsgType::Error);
        QCOMPARE(ui.boxes.at(0).buttons, int(mbOK));
    }

    void scriptedAnswers()
    {
        ScriptedUi ui;
        ui.answers.enqueue(mrNo);
        QCOMPARE(MessageDlg(QStringLiteral("Anda Ingin Hapus?"), MsgType::Confirmation, mbYes | mbNo), int(mrNo));
        QCOMPARE(MessageDlg(QStringLiteral("Anda Ingin Hapus?"), MsgType::Confirmation, mbYes | mbNo), int(mrYes));
        QCOMPARE(ui.boxes.at(0).caption, QStringLiteral("Confirm"));
    }
};

QTEST_MAIN(TstMessages)
#include "tst_messages.moc"
