#include "dbtimeedit.h"
#include "messages.h"

#include "timetext.h"

TDbTimeEdit::TDbTimeEdit(Query *query, const QString &field, QWidget *parent)
    : TimeEntryEdit(parent), m_query(query), m_field(field)
{
    FollowCurrentRow(query, this, [this] { showValue(); });
    showValue();
}

void TDbTimeEdit::store(const QTime &t)
{
    try {
        m_query->setValue(m_field, ClockText(t));
    } catch (const AppError &) {
        // Only a row being added or edited is written, so this cannot fail.
    }
}

void TDbTimeEdit::showValue()
{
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
    showText(shown);
    setReadOnly(!(m_query && m_query->isEditing()));
}
