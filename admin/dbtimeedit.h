#pragma once
#include "dbwidgets.h"

#include <QAbstractSpinBox>
#include <QTime>
#include <optional>

// The ring-time editor, bound to a time-text field of a query. The user types
// a time the way people write one ("7:05", "0705", "7.05", "13:5:30"); when
// the editor takes the text (focus leaves it, Enter, or Simpan through
// commitEdit) it shows the time as "hh:mm:ss" and writes exactly that text
// into the field, so the row always holds the time in sight. A text that is
// not a time is never written. Up/Down and PageUp/PageDown step the hours,
// minutes or seconds under the cursor by 1 or 10.
//
// It writes only while the row is being added or edited: while the list
// browses it takes no typing, so no time reaches the database without Simpan.
class TDbTimeEdit : public QAbstractSpinBox, public TCommitEditor
{
    Q_OBJECT
public:
    TDbTimeEdit(Query *query, const QString &field, QWidget *parent = nullptr);

    // The time the text shows, if it is one.
    std::optional<QTime> time() const;
    // The field's text form of the time shown; empty when the text is no time.
    QString clockText() const;

    // Takes a text the user changed into the row. A text that is not a time
    // gives the warning "'<text>' is not a valid time", puts the focus back
    // and returns false; nothing is written then.
    bool commitEdit() override;

    QValidator::State validate(QString &input, int &pos) const override;

protected:
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;

private:
    // silent: leaving the field with a half-typed text keeps it for the user
    // to finish; only Simpan warns.
    bool takeText(bool warn);
    void showValue();
    void write(const QTime &t);

    QPointer<Query> m_query;
    QString m_field;
    bool m_showing = false;
    bool m_changed = false;   // the user changed the text since it was shown or taken
};
