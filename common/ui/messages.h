#pragma once
#include <QString>
#include <QStringList>

class QWidget;

enum class MsgType { Warning, Error, Information, Confirmation };

enum MsgButton {
    mbYes = 0x1,
    mbNo = 0x2,
    mbOK = 0x4,
    mbCancel = 0x8,
};

enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// A message box of four kinds with a chosen set of buttons; returns the
// button pressed (Escape presses No, or Cancel where the box has one).
// Closing the box by its own close button counts as Cancel, or as Yes when
// the box offers no Cancel and has Yes: a question is answered "no" only by
// No.
int MessageDlg(const QString &text, MsgType type, int buttons);

// The standard error box: caption the application title, a stop icon, one OK
// button, and the failure's text with "." appended when its last character
// sorts after ".".
void ShowError(const QString &text);
QString ErrorBoxText(const QString &text);

// What the programs ask of the desktop, behind one seam that tests replace.
class UiSeam
{
public:
    virtual ~UiSeam() = default;
    virtual int messageBox(const QString &caption, const QString &text, MsgType type, int buttons);
    // mustExist false: the user may also type the name of a file that does
    // not exist yet.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter, bool mustExist = true);
    // What becomes of a started program's output and input: kept on this
    // program's terminal, or sent to nowhere (commands whose results are
    // ignored and never shown).
    enum class ChildOutput { Shown, Discarded };
    // Starts a program without a shell and without waiting for it.
    virtual bool startDetached(const QString &program, const QStringList &args, const QString &workingDir,
                               ChildOutput output = ChildOutput::Shown);
};

UiSeam &Ui();
// Replaces the seam (tests); returns the one that was in place.
UiSeam *SetUi(UiSeam *seam);
