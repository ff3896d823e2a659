#pragma once
#include <QAbstractSpinBox>
#include <QTime>
#include <optional>

// A time field that takes a time the way people type one ("7:05", "0705",
// "7.05", "13:5:30") instead of editing fixed hour, minute and second
// sections: section editing jumps to the next section on its own, so "7:05"
// became 07:00:05. When the field takes its text (focus leaves it, Enter, or
// the owner's takeText) it shows the time as "hh:mm:ss". Up/Down and
// PageUp/PageDown step the hours, minutes or seconds under the cursor by 1
// or 10; a part stops at its ends and does not carry.
class TimeEntryEdit : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit TimeEntryEdit(QWidget *parent = nullptr);

    // Shows a time as "hh:mm:ss", as if it had been typed and taken.
    void setTime(const QTime &t);
    // The time the text shows, if it is one.
    std::optional<QTime> time() const;
    // "hh:mm:ss" of the time shown; empty when the text is no time.
    QString clockText() const;

    // Takes a text the user changed: a time is shown as "hh:mm:ss" and
    // stored (store()); a text that is no time is left as typed and false
    // returned. With warn, that also gives the warning "'<text>' is not a
    // valid time" and puts the focus back.
    bool takeText(bool warn);

    QValidator::State validate(QString &input, int &pos) const override;

protected:
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;

    // Whether a time may be written now, and where it goes.
    virtual bool canWrite() const { return !isReadOnly(); }
    virtual void store(const QTime &) {}
    // A text not taken is shown again as the value stands (bound fields).
    virtual void revert() {}

    // Shows a text without counting it as typed.
    void showText(const QString &text);
    void write(const QTime &t);

private:
    bool m_showing = false;
    bool m_changed = false;   // the user changed the text since it was shown or taken
};
