/*
 * Puts every dialog, file prompt and program start behind one replaceable UiSeam. The free
 * functions build captions and texts and pass them to Ui(), which returns the seam set by SetUi
 * or, when none is set, a default that shows real Qt dialogs. The default message box maps
 * MsgButton bits to Qt buttons, and Qt's answer back to ModalResult values.
 */
#include "messages.h"
#include "windowframe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>

namespace {

UiSeam &defaultSeam()
{
    // Created on first use and kept until exit, so Ui() always has a seam to return.
    static UiSeam seam;
    return seam;
}

UiSeam *g_seam = nullptr;

QString kindCaption(MsgType type)
{
    switch (type) {
    case MsgType::Warning: return QStringLiteral("Warning");
    case MsgType::Error: return QStringLiteral("Error");
    case MsgType::Information: return QStringLiteral("Information");
    case MsgType::Confirmation: return QStringLiteral("Confirm");
    }
    return {};
}

} // namespace

UiSeam &Ui()
{
    return g_seam ? *g_seam : defaultSeam();
}

UiSeam *SetUi(UiSeam *seam)
{
    // Passing nullptr puts the default seam back; the returned pointer lets a test restore what it
    // replaced.
    UiSeam *old = g_seam;
    g_seam = seam;
    return old;
}

int MessageDlg(const QString &text, MsgType type, int buttons)
{
    return Ui().messageBox(kindCaption(type), text, type, buttons);
}

QString ErrorBoxText(const QString &text)
{
    // Example: "Disk full" ends in 'l', which sorts after '.', so a dot is added; text ending in
    // '.', '!' or ')' is left as it is.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

void ShowError(const QString &text)
{
    Ui().messageBox(QApplication::applicationName(), ErrorBoxText(text), MsgType::Error, mbOK);
}

int UiSeam::messageBox(const QString &caption, const QString &text, MsgType type, int buttons)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowFlags(DialogFlags());
    UseDialogFrame(&box, FrameRole::MessageBox);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (type) {
    case MsgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgType::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgType::Information: box.setIcon(QMessageBox::Information); break;
    case MsgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons std;
    if (buttons & mbYes) std |= QMessageBox::Yes;
    if (buttons & mbNo) std |= QMessageBox::No;
    if (buttons & mbOK) std |= QMessageBox::Ok;
    if (buttons & mbCancel) std |= QMessageBox::Cancel;
    box.setStandardButtons(std);
    // Only a pressed button answers (a click, its key, or Escape, which presses
    // No). Qt also reports No as "clicked" when the box is closed by its own
    // close button or Alt+F4, and that close must count as no answer.
    QAbstractButton *clicked = nullptr;
    QObject::connect(&box, &QMessageBox::buttonClicked, &box, [&clicked](QAbstractButton *b) { clicked = b; });
    box.exec();
    switch (clicked ? box.standardButton(clicked) : QMessageBox::NoButton) {
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Cancel: return mrCancel;
    // When no button answered, a box with mbYes | mbNo returns mrYes, one with mbOK | mbCancel
    // returns mrCancel, and one with only mbOK returns mrNone.
    default: return (buttons & mbCancel) ? mrCancel : (buttons & mbYes) ? mrYes : mrNone;
    }
}

QString UiSeam::openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                             bool mustExist)
{
    if (mustExist)
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    QFileDialog dlg(parent, caption, dir, filter);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::AnyFile);
    // An empty string stands for a cancelled choice.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

bool UiSeam::startDetached(const QString &program, const QStringList &args, const QString &workingDir,
                           ChildOutput output)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setWorkingDirectory(workingDir);
    // With Shown nothing is redirected, so the child inherits this program's standard streams.
    if (output == ChildOutput::Discarded) {
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
    }
    // Returns whether the child was started; its exit is never awaited.
    return p.startDetached();
}
