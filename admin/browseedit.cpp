/*
 * Drives a list window between browsing and editing: the constructor and setters record the list,
 * the query that carries the mode, the key source, the edit area, the two button sets and the
 * entry fields. Each command runs inside guarded, so an AppError goes to the failure handler
 * instead of leaving the command. The layout changes only from the mode holder's stateChanged
 * signal, so it follows the query's state rather than which command was called. save commits
 * editors and checks fields first, then sets the key, runs fill and posts inside one write
 * transaction.
 */
#include "browseedit.h"

#include "dbconnection.h"
#include "dbwidgets.h"

#include <QKeyEvent>
#include <QLayout>
#include <QWidget>

// Only AppError is caught; any other exception goes on to the caller, and whatever fn did before
// it threw stays done.
void Guarded(const std::function<void()> &fn, const std::function<void(const AppError &)> &failure)
{
    try {
        fn();
    } catch (const AppError &e) {
        if (failure)
            failure(e);
        else
            ShowError(e.text());
    }
}

// ---------------------------------------------------------------- TBrowseEdit

TBrowseEdit::TBrowseEdit(Query *list, QObject *parent) : QObject(parent), m_list(list), m_holder(nullptr)
{
    // The default report until setFailureHandler replaces it; guarded and the fields' editFailed
    // both go through m_failure.
    m_failure = [](const AppError &e) { ShowError(e.text()); };
    // The list carries the mode until setModeHolder names another query.
    setModeHolder(list);
}

void TBrowseEdit::setModeHolder(Query *holder)
{
    // Dropping the old connection keeps a former holder's state changes from reaching the layout
    // once another query carries the mode.
    if (m_holderConn)
        disconnect(m_holderConn);
    m_holder = holder;
    m_holderConn = connect(holder, &Query::stateChanged, this, &TBrowseEdit::stateChanged);
}

void TBrowseEdit::setNewKode(Query *keyQuery, const QString &table, const QString &keyField)
{
    m_keyQuery = keyQuery;
    m_table = table;
    m_keyField = keyField;
}

void TBrowseEdit::setEditAreaHeight(QWidget *area, int openHeight)
{
    // The panel may be destroyed before this controller; the guarded pointer turns the callback
    // into a no-op then.
    QPointer<QWidget> a(area);
    m_area = [a, openHeight](bool editing) {
        if (!a)
            return;
        a->setFixedHeight(editing ? openHeight : 0);
        // Let the list take the space at once, not at the next layout pass.
        if (a->parentWidget() && a->parentWidget()->layout())
            a->parentWidget()->layout()->activate();
    };
}

void TBrowseEdit::setButtons(QList<QWidget *> browse, QList<QWidget *> edit)
{
    m_browseButtons.clear();
    m_editButtons.clear();
    for (QWidget *w : browse)
        m_browseButtons << w;
    for (QWidget *w : edit)
        m_editButtons << w;
}

void TBrowseEdit::setFields(QVector<Field> fields)
{
    // Old fields lose this filter before the new list replaces them.
    for (const Field &f : std::as_const(m_fields))
        if (f.widget)
            f.widget->removeEventFilter(this);
    m_fields = std::move(fields);
    for (const Field &f : std::as_const(m_fields)) {
        // Each new field must have a widget: it is used here without a check.
        f.widget->installEventFilter(this);
        if (auto *db = qobject_cast<TDbEdit *>(f.widget)) {
            // A row that typing put into edit runs the window's autoEdited step under the same
            // failure handling as a command.
            connect(db, &TDbEdit::autoEdited, this, [this] {
                if (steps.autoEdited)
                    guarded(steps.autoEdited);
            });
            connect(db, &TDbEdit::editFailed, this, [this](const AppError &e) { m_failure(e); });
        }
    }
}

bool TBrowseEdit::isBrowsing() const
{
    return m_holder->state() == Query::Browse;
}

void TBrowseEdit::stateChanged()
{
    // Any state other than Browse, a closed query included, counts as editing; modeChanged carries
    // the opposite flag.
    const bool editing = !isBrowsing();
    applyLayout(editing);
    emit modeChanged(!editing);
}

void TBrowseEdit::applyLayout(bool editing)
{
    if (m_area)
        m_area(editing);
    const auto &shown = editing ? m_editButtons : m_browseButtons;
    const auto &other = editing ? m_browseButtons : m_editButtons;
    // Hiding before showing keeps a button listed in both sets visible: it is skipped here and
    // shown by the next loop. Destroyed buttons are null and skipped.
    for (const auto &w : other)
        if (w && !shown.contains(w))
            w->setVisible(false);
    for (const auto &w : shown)
        if (w)
            w->setVisible(true);
}

void TBrowseEdit::guarded(const std::function<void()> &fn)
{
    Guarded(fn, m_failure);
}

void TBrowseEdit::add()
{
    guarded([this] {
        // Set before the appends, so handlers of the resulting state changes read the new value.
        AddMode = true;
        if (m_holder != m_list)
            m_holder->append();
        m_list->append();
        if (steps.add)
            steps.add();
        if (!m_fields.isEmpty())
            m_fields.first().widget->setFocus();
    });
}

void TBrowseEdit::edit()
{
    guarded([this] {
        AddMode = false;
        if (m_holder != m_list)
            m_holder->edit();
        // On an empty list this starts a new row; Simpan then gives it a key.
        m_list->edit();
        if (steps.edit)
            steps.edit();
    });
}

bool TBrowseEdit::commitEditors()
{
    const QWidget *window = qobject_cast<QWidget *>(parent());
    if (!window)
        return true;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        auto *e = dynamic_cast<TCommitEditor *>(w);
        // The first refusal stops the save; later editors are not asked.
        if (e && !e->commitEdit())
            return false;
    }
    return true;
}

bool TBrowseEdit::checkFields()
{
    for (const Field &f : std::as_const(m_fields)) {
        // Example: with trimmed set, a field holding three blanks counts as empty and warns; with
        // trimmed false the same field passes.
        const QString text = f.trimmed ? Trim(FieldText(f.widget)) : FieldText(f.widget);
        if (text.isEmpty()) {
            MessageDlg(f.warning, MsgType::Warning, mbOK);
            f.widget->setFocus();
            // Only the first empty field in Enter order is reported.
            return false;
        }
    }
    return true;
}

void TBrowseEdit::save()
{
    // Simpan by Alt+S or from an entry field leaves the focus where it was:
    // a half-typed text is taken now, or the save stops.
    if (!commitEditors() || !checkFields())
        return;
    guarded([this] {
        // The row's own state says whether it is new: only a new row gets a
        // key, and a stored row keeps the one it has.
        const bool newRow = m_list->state() == Query::Insert;
        {
            // The key, the fill step and the post share one transaction; if any of them throws,
            // commit is never reached.
            WriteTransaction tx(ConnectionOf(*m_list));
            // Without setNewKode no key is written here, new row or not.
            if (newRow && m_keyQuery)
                m_list->setValue(m_keyField, NewKode(*m_keyQuery, m_table));
            if (steps.fill)
                steps.fill(newRow);
            m_list->post();
            tx.commit();
        }
        // saved runs after the commit, once the transaction's scope has closed.
        if (steps.saved)
            steps.saved();
        // The mode holder is cancelled only after the list is stored; a failure above leaves both
        // pending.
        if (m_holder != m_list)
            m_holder->cancel();
    });
}

void TBrowseEdit::cancel()
{
    guarded([this] {
        // The list is cancelled before the step and the mode holder, the same order as save.
        m_list->cancel();
        if (steps.cancelled)
            steps.cancelled();
        if (m_holder != m_list)
            m_holder->cancel();
    });
}

void TBrowseEdit::remove()
{
    // Only an explicit No stops; any other answer goes on to delete.
    if (MessageDlg(m_confirmText, MsgType::Confirmation, mbYes | mbNo) == mrNo)
        return;
    guarded([this] {
        // A remove step replaces the list's own delete entirely.
        if (steps.remove)
            steps.remove();
        else
            m_list->remove();
    });
}

bool TBrowseEdit::eventFilter(QObject *o, QEvent *e)
{
    if (m_enterKeys && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            for (int i = 0; i < m_fields.size(); ++i) {
                if (m_fields.at(i).widget != o)
                    continue;
                // Example: with three fields, Enter in the second focuses the third; Enter in the
                // third runs lastEnter if set, otherwise save.
                if (i + 1 < m_fields.size())
                    m_fields.at(i + 1).widget->setFocus();
                else if (steps.lastEnter)
                    steps.lastEnter();
                else
                    save();
                break;
            }
        }
    }
    // The key goes on to the field as well.
    return QObject::eventFilter(o, e);
}
