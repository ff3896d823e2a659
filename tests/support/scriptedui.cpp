/*
 * Records each desktop request for a test to inspect, and answers it from public queues. The
 * constructor installs this object through SetUi and keeps the seam it replaced, and the
 * destructor puts that back, so nested instances must end in reverse order. Each call is logged
 * before it answers.
 */
#include "scriptedui.h"

ScriptedUi::ScriptedUi() : m_previous(SetUi(this)) {}

ScriptedUi::~ScriptedUi() { SetUi(m_previous); }

int ScriptedUi::messageBox(const QString &caption, const QString &text, MsgType type, int buttons)
{
    boxes.append({caption, text, type, buttons});
    // Queued answers are used first, in order; without one, a box offering Yes gets mrYes and any
    // other box gets mrOk.
    if (!answers.isEmpty())
        return answers.dequeue();
    if (buttons & mbYes)
        return mrYes;
    return mrOk;
}

QString ScriptedUi::openFileName(QWidget *, const QString &caption, const QString &dir, const QString &filter,
                                 bool mustExist)
{
    fileAsks.append({caption, dir, filter, mustExist});
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

bool ScriptedUi::startDetached(const QString &program, const QStringList &args, const QString &workingDir,
                               ChildOutput output)
{
    started.append({program, args, workingDir, output});
    return startResult;
}

QStringList ScriptedUi::texts() const
{
    QStringList t;
    for (const Box &b : boxes)
        t << b.text;
    return t;
}
