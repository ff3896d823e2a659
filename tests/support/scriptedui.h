#pragma once
#include "messages.h"

#include <QQueue>
#include <QStringList>
#include <QVector>

// Stands in for the desktop in tests: records every message box, answers from
// a script, hands out file names and records started processes.
class ScriptedUi : public UiSeam
{
public:
    struct Box
    {
        QString caption;
        QString text;
        MsgType type;
        int buttons;
    };
    struct Started
    {
        QString program;
        QStringList args;
        QString workingDir;
        ChildOutput output;
    };

    ScriptedUi();
    ~ScriptedUi() override;

    int messageBox(const QString &caption, const QString &text, MsgType type, int buttons) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                         bool mustExist = true) override;
    bool startDetached(const QString &program, const QStringList &args, const QString &workingDir,
                       ChildOutput output = ChildOutput::Shown) override;

    QVector<Box> boxes;
    QQueue<int> answers;          // for boxes that ask; unanswered ones get Yes or OK
    QQueue<QString> fileNames;    // next answers of the open dialog ("" = cancelled)
    struct FileAsk
    {
        QString caption, dir, filter;
        bool mustExist;
    };
    QVector<FileAsk> fileAsks;
    QVector<Started> started;
    bool startResult = true;

    QStringList texts() const;

private:
    UiSeam *m_previous;
};
