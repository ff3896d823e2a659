#include "dbtimeedit.h"
#include "messages.h"

#include "timetext.h"

#include <QLineEdit>

namespace {

// Hours, minutes, seconds: their upper bounds and their place in "hh:mm:ss".
constexpr int kSectionMax[3] = {23, 59, 59};

} // namespace

TDbTimeEdit::TDbTimeEdit(Query *query, const QString &field, QWidget *parent)
    : QAbstractSpinBox(parent), m_query(query), m_field(field)
{
    // A time never needs more; a pasted novel is cut, not parsed.
    lineEdit()->setMaxLength(32);
    setAccelerated(false);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_changed = true; });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { takeText(false); });
    FollowCurrentRow(query, this, [this] { showValue(); });
    showValue();
}

std::optional<QTime> TDbTimeEdit::time() const
{
    return ParseTimeEntry(text());
}

QString TDbTimeEdit::clockText() const
{
    const auto t = time();
    return t ? ClockText(*t) : QString();
}

QValidator::State TDbTimeEdit::validate(QString &input, int &) const
{
    // Every text may be typed on the way to a time; taking it decides.
    return ParseTimeEntry(input) ? QValidator::Acceptable : QValidator::Intermediate;
}

bool TDbTimeEdit::commitEdit()
{
    return takeText(true);
}

bool TDbTimeEdit::takeText(bool warn)
{
    if (!m_changed || m_showing)
        return true;
    if (!m_query || !m_query->isEditing()) {
        showValue();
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

void TDbTimeEdit::write(const QTime &t)
{
    const QString clock = ClockText(t);
    const int cursor = lineEdit()->cursorPosition();
    m_showing = true;
    if (text() != clock)
        lineEdit()->setText(clock);
    try {
        m_query->setValue(m_field, clock);
    } catch (const AppError &) {
        // Only a row being added or edited is written, so this cannot fail.
    }
    m_showing = false;
    m_changed = false;
    lineEdit()->setCursorPosition(qMin(cursor, int(clock.size())));
}

void TDbTimeEdit::showValue()
{
    if (m_showing)
        return;
    m_showing = true;
    QString shown = ClockText(QTime(0, 0, 0));
    if (m_query && m_query->isActive() && m_query->currentRow() >= 0 && m_query->hasField(m_field)) {
        const QVariant v = m_query->value(m_field);
        // A stored text that is no time (written by another program) is shown
        // as it stands, so nobody takes it for a time it is not.
        if (!v.isNull()) {
            const auto stored = TryParseTime(v.toString());
            shown = stored ? ClockText(*stored) : v.toString();
        }
    }
    lineEdit()->setText(shown);
    setReadOnly(!(m_query && m_query->isEditing()));
    m_changed = false;
    m_showing = false;
}

QAbstractSpinBox::StepEnabled TDbTimeEdit::stepEnabled() const
{
    if (isReadOnly() || !time())
        return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

void TDbTimeEdit::stepBy(int steps)
{
    const auto t = time();
    if (isReadOnly() || !t || !m_query || !m_query->isEditing())
        return;
    // The part under the cursor: as many separators as stand before it. A
    // time typed as digits only has no parts in sight yet, so its hours step.
    const QString shown = text();
    const QString before = shown.left(lineEdit()->cursorPosition());
    int section = 0;
    if (shown.contains(QLatin1Char(':')) || shown.contains(QLatin1Char('.')))
        section = qBound(0, int(before.count(QLatin1Char(':')) + before.count(QLatin1Char('.'))), 2);
    int parts[3] = {t->hour(), t->minute(), t->second()};
    // Like a time field, a part stops at its ends and does not carry.
    parts[section] = qBound(0, parts[section] + steps, kSectionMax[section]);
    write(QTime(parts[0], parts[1], parts[2]));
    lineEdit()->setCursorPosition(section * 3 + 2);
}
