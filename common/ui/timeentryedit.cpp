#include "timeentryedit.h"

#include "messages.h"
#include "timetext.h"

#include <QLineEdit>

namespace {

// Hours, minutes, seconds: their upper bounds and their place in "hh:mm:ss".
constexpr int kSectionMax[3] = {23, 59, 59};

} // namespace

TimeEntryEdit::TimeEntryEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    // A time never needs more; a pasted novel is cut, not parsed.
    lineEdit()->setMaxLength(32);
    setAccelerated(false);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_changed = true; });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { takeText(false); });
}

void TimeEntryEdit::setTime(const QTime &t)
{
    showText(ClockText(t));
}

std::optional<QTime> TimeEntryEdit::time() const
{
    return ParseTimeEntry(text());
}

QString TimeEntryEdit::clockText() const
{
    const auto t = time();
    return t ? ClockText(*t) : QString();
}

QValidator::State TimeEntryEdit::validate(QString &input, int &) const
{
    // Every text may be typed on the way to a time; taking it decides.
    return ParseTimeEntry(input) ? QValidator::Acceptable : QValidator::Intermediate;
}

bool TimeEntryEdit::takeText(bool warn)
{
    if (!m_changed || m_showing)
        return true;
    if (!canWrite()) {
        revert();
        return true;
    }
    const auto t = time();
    if (!t) {
        if (warn) {
            MessageDlg(QStringLiteral("'%1' is not a valid time").arg(text()), MsgType::Warning, mbOK);
            setFocus();
            selectAll();
        }
        return false;
    }
    write(*t);
    return true;
}

void TimeEntryEdit::showText(const QString &text)
{
    if (m_showing)
        return;
    m_showing = true;
    lineEdit()->setText(text);
    m_changed = false;
    m_showing = false;
}

void TimeEntryEdit::write(const QTime &t)
{
    const QString clock = ClockText(t);
    const int cursor = lineEdit()->cursorPosition();
    m_showing = true;
    if (text() != clock)
        lineEdit()->setText(clock);
    store(t);
    m_showing = false;
    m_changed = false;
    lineEdit()->setCursorPosition(qMin(cursor, int(clock.size())));
}

QAbstractSpinBox::StepEnabled TimeEntryEdit::stepEnabled() const
{
    if (isReadOnly() || !time())
        return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

void TimeEntryEdit::stepBy(int steps)
{
    const auto t = time();
    if (isReadOnly() || !t || !canWrite())
        return;
    // The part under the cursor: as many separators as stand before it. A
    // time typed as digits only has no parts in sight yet, so its hours step.
    const QString shown = text();
    const QString before = shown.left(lineEdit()->cursorPosition());
    int section = 0;
    if (shown.contains(QLatin1Char(':')) || shown.contains(QLatin1Char('.')))
        section = qBound(0, int(before.count(QLatin1Char(':')) + before.count(QLatin1Char('.'))), 2);
    int parts[3] = {t->hour(), t->minute(), t->second()};
    parts[section] = qBound(0, parts[section] + steps, kSectionMax[section]);
    write(QTime(parts[0], parts[1], parts[2]));
    lineEdit()->setCursorPosition(section * 3 + 2);
}
