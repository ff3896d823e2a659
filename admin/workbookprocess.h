#pragma once
#include "xlsprotocol.h"

#include <QElapsedTimer>
#include <QProcess>
#include <functional>

// Reads a workbook through the reader process velmor-xlsread, which stands
// in the program folder beside Velmor. A workbook library that crashes or
// hangs on a damaged file ends or stalls only that process: here it is a
// failed read.
class WorkbookProcess
{
public:
    enum Next { Rows, Row, End, Failed };

    // Called about every 20 ms while waiting for the reader; false stops the
    // reading (Cancel).
    explicit WorkbookProcess(std::function<bool()> keepWaiting);
    ~WorkbookProcess();
    WorkbookProcess(const WorkbookProcess &) = delete;
    WorkbookProcess &operator=(const WorkbookProcess &) = delete;

    // False when the reader cannot be started.
    bool start(const QString &workbook);

    // Waits for the next item the reader sends. Rows gives the sheet's last
    // row, Row one sheet row. Failed: the reader crashed, hung, sent nonsense
    // or was stopped; it no longer runs.
    Next next(unsigned &rows, unsigned &rowNumber, TimetableSheetRow &cells);

    // The reader beside the running program, unless tests point elsewhere.
    static QString Program();
    static void SetProgram(const QString &path);

    // How long the reader may stay silent before it counts as hung.
    static int SilenceLimitMs();
    static void SetSilenceLimitMs(int ms);

private:
    Next fail();

    std::function<bool()> m_keepWaiting;
    QProcess m_process;
    SheetStream::Decoder m_decoder;
    QElapsedTimer m_silence;
    qint64 m_received = 0;
};
