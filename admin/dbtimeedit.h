#pragma once
#include "dbwidgets.h"
#include "timeentryedit.h"

#include <QPointer>

// The ring-time editor, bound to a time-text field of a query: the time the
// field shows is exactly the text written into the row, so the row always
// holds the time in sight. A text that is not a time is never written.
//
// It writes only while the row is being added or edited: while the list
// browses it takes no typing, so no time reaches the database without Simpan.
class TDbTimeEdit : public TimeEntryEdit, public TCommitEditor
{
    Q_OBJECT
public:
    TDbTimeEdit(Query *query, const QString &field, QWidget *parent = nullptr);

    // Takes a text the user changed into the row; a text that is not a time
    // warns, puts the focus back and returns false. Leaving the field with a
    // half-typed text keeps it for the user to finish: only Simpan warns.
    bool commitEdit() override { return takeText(true); }

protected:
    bool canWrite() const override { return m_query && m_query->isEditing(); }
    void store(const QTime &t) override;
    void revert() override { showValue(); }

private:
    void showValue();

    QPointer<Query> m_query;
    QString m_field;
};
