#include "workbookprocess.h"

#include <QCoreApplication>

namespace {

QString g_program;
int g_silenceLimitMs = 15000;

// A timetable sheet of 65536 rows is a few megabytes; more is a broken
// reader.
constexpr qint64 kMaxOutput = 64 * 1024 * 1024;

} // namespace

QString WorkbookProcess::Program()
{
    return g_program.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/velmor-xlsread")
                               : g_program;
}

void WorkbookProcess::SetProgram(const QString &path) { g_program = path; }

int WorkbookProcess::SilenceLimitMs() { return g_silenceLimitMs; }

void WorkbookProcess::SetSilenceLimitMs(int ms) { g_silenceLimitMs = ms; }

WorkbookProcess::WorkbookProcess(std::function<bool()> keepWaiting) : m_keepWaiting(std::move(keepWaiting))
{
    // The reader names each row it leaves out, and why, on its error
    // output; it goes where Velmor's own goes, for whoever mends the
    // workbook. The reading itself shows no message.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardInputFile(QProcess::nullDevice());
}

WorkbookProcess::~WorkbookProcess() { fail(); }

bool WorkbookProcess::start(const QString &workbook)
{
    // The file name is the only argument: the reader takes no options, so a
    // name that starts with "-" is still a file name.
    m_process.start(Program(), {workbook}, QIODevice::ReadOnly);
    if (!m_process.waitForStarted(5000)) {
        fail();
        return false;
    }
    m_silence.start();
    return true;
}

WorkbookProcess::Next WorkbookProcess::fail()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    return Failed;
}

WorkbookProcess::Next WorkbookProcess::next(unsigned &rows, unsigned &rowNumber, TimetableSheetRow &cells)
{
    for (;;) {
        switch (m_decoder.take(rows, rowNumber, cells)) {
        case SheetStream::Decoder::Rows:
            return Rows;
        case SheetStream::Decoder::Row:
            return Row;
        case SheetStream::Decoder::End:
            return End;
        case SheetStream::Decoder::Bad:
            return fail();
        case SheetStream::Decoder::NeedMore:
            break;
        }
        if (m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(20);
        const QByteArray more = m_process.readAllStandardOutput();
        if (!more.isEmpty()) {
            m_received += more.size();
            if (m_received > kMaxOutput)
                return fail();
            m_decoder.feed(more);
            m_silence.restart();
            continue;
        }
        // Gone without "end": it crashed or gave up on the file.
        if (m_process.state() == QProcess::NotRunning)
            return Failed;
        if (m_silence.elapsed() > g_silenceLimitMs || !m_keepWaiting())
            return fail();
    }
}
