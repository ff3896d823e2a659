#include "apppaths.h"
#include "listwriter.h"
#include "messages.h"
#include "singlerunner.h"
#include "sinkoutput.h"
#include "usondrel.h"
#include "waveplayer.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

int run(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The title of the taskbar button and of the error boxes.
    app.setApplicationName(QStringLiteral("Sondrel"));
    app.setWindowIcon(SondrelIcon());
    // The window hides into the notification icon; an error box closed
    // meanwhile must not end the program.
    app.setQuitOnLastWindowClosed(false);

    // Before anything rings or shows: a runner already on this database ends
    // first, and this one builds today's list with the active category as it
    // stands now.
    SingleRunner single(RingLoop::DatabaseIn(ProgramDir()));
    if (!single.takeOver()) {
        ShowError(single.errorText());
        return 1;
    }

    // A runner started later takes over: no tick of this one may touch the
    // list it is about to rebuild. Connected before anything can run events,
    // so no request is missed.
    bool ending = false;
    QObject::connect(&single, &SingleRunner::endRequested, &app, [&ending] {
        ending = true;
        if (fsondrel) {
            fsondrel->loop.Timer1.setEnabled(false);
            fsondrel->loop.Timer2.setEnabled(false);
            fsondrel->close();
        }
        // Also ends the loop of an error box that waits for OK, even one
        // opened by start-up before the program's own loop runs (quit() would
        // do nothing then).
        QCoreApplication::exit(0);
    });

    // A sound server that is not there yet (it may start after the runner
    // on a desktop) is looked for from then on.
    SinkOutput output;
    output.open();
    WavePlayer LMDWaveComp1(&output);
    LMDWaveComp1.checkOutput();

    Tfsondrel window(&LMDWaveComp1);
    fsondrel = &window;
    // The program ends with its window, also while an error box is open.
    QObject::connect(&window, &Tfsondrel::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!ending)
        window.show();
    // A runner that could not make itself the only one still rings; the box
    // opens once the bells run, as the ticks go on while it is open.
    if (!single.errorText().isEmpty())
        QTimer::singleShot(0, &window, [&single] { ShowError(single.errorText()); });
    // After a request during start-up the program's own loop must not start.
    return ending ? 0 : app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    const int code = run(argc, argv);
    // The ring list's writer was left in a write that waits on the disk or
    // a lock, so that the runner ends at once. The process's own clean-up
    // (the libraries' handlers at exit, the statics) must not run under it:
    // it ends here, and the database's journal takes back the write.
    if (ListWriter::leftWriting()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
