/*
 * Binds widgets to Query objects through signals: FollowCurrentRow redraws a field whenever the
 * query rereads, moves, changes state or changes the current row; TDbEdit writes typing back into
 * the row; TRowSync couples a view's current index and the query's current row both ways;
 * TLookupCombo mirrors a query's rows as items keyed by one field. Reentry is blocked by flags:
 * m_writing stops a field redrawing while it writes, m_syncing stops the view's own selection
 * change from moving the query, and m_loading stops a reload from counting as a pick.
 */
#include "dbwidgets.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>

void AddRowNumberField(Query &q, const QString &name)
{
    q.addCalcField(name, [](const Query &query, int row) -> QVariant {
        // Example: recNo 3 gives 3; a row numbered 0 or below gives 1.
        const int n = query.recNo(row);
        return n < 1 ? 1 : n;
    });
}

QString FieldText(const QWidget *w)
{
    if (const auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (const auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    // Any other widget is read through its text property; a null widget gives an empty string.
    return w ? w->property("text").toString() : QString();
}

// ---------------------------------------------------------------- TDbEdit

void FollowCurrentRow(Query *query, QObject *context, const std::function<void()> &show)
{
    // The row lambda holds only a guarded pointer, so a rowChanged after the query is gone does
    // nothing.
    QPointer<Query> q(query);
    QObject::connect(query, &Query::reset, context, show);
    QObject::connect(query, &Query::currentChanged, context, show);
    QObject::connect(query, &Query::stateChanged, context, show);
    // A change to another row leaves the shown value alone.
    QObject::connect(query, &Query::rowChanged, context, [q, show](int row) {
        if (q && row == q->currentRow())
            show();
    });
}

TDbEdit::TDbEdit(Query *query, const QString &field, QWidget *parent)
    : QLineEdit(parent), m_query(query), m_field(field)
{
    FollowCurrentRow(query, this, [this] { showValue(); });
    // textEdited fires only for the user's typing, not for setText, so showValue's own updates
    // never write back.
    connect(this, &QLineEdit::textEdited, this, &TDbEdit::typed);
}

void TDbEdit::showValue()
{
    // While typed writes, the query's signals would redraw the field mid-edit; the flag skips
    // that.
    if (m_writing)
        return;
    QString text;
    if (m_query && m_query->isActive() && m_query->currentRow() >= 0 && m_query->hasField(m_field))
        text = m_query->value(m_field).toString();
    // Only a real difference resets the text, so an unchanged value keeps the cursor where it is.
    if (text != QLineEdit::text())
        setText(text);
}

void TDbEdit::typed(const QString &text)
{
    // On a closed or missing query the typed text is discarded by redrawing the stored value.
    if (!m_query || !m_query->isActive()) {
        showValue();
        return;
    }
    // Saved because setText below moves the cursor to the end.
    const int cursor = cursorPosition();
    bool started = false;
    m_writing = true;
    try {
        // Only a browsing row is put into edit; a row already in Insert or Edit is written as is,
        // and started records whether this call began the edit.
        if (m_query->state() == Query::Browse) {
            m_query->edit();
            started = true;
        }
        m_query->setValue(m_field, text);
    } catch (const AppError &e) {
        // The flag is cleared first so showValue can revert the field to the stored value before
        // listeners hear of the failure.
        m_writing = false;
        showValue();
        emit editFailed(e);
        return;
    }
    m_writing = false;
    if (QLineEdit::text() != text)
        setText(text);
    setCursorPosition(cursor);
    // Emitted only after text and cursor are settled, so a handler sees the final state.
    if (started)
        emit autoEdited();
}

// ---------------------------------------------------------------- TDbGrid

namespace {

// The grid's model: a tick on a check-box cell is handed to the window
// instead of being written into the row.
class GridModel : public QueryModel
{
public:
    GridModel(Query *query, QVector<Column> columns, TDbGrid *grid)
        : QueryModel(query, std::move(columns), grid), m_grid(grid)
    {
    }

    bool setData(const QModelIndex &index, const QVariant &, int role) override
    {
        // Any other role, or a column without a check box, is refused, so no cell is edited in
        // place.
        if (role != Qt::CheckStateRole || !index.isValid() || !columns().at(index.column()).checkBox)
            return false;
        // Nothing is written into the row; the window's handler decides what is stored.
        emit m_grid->checkToggled(index.row(), index.column());
        return true;
    }

private:
    TDbGrid *m_grid;
};

} // namespace

TDbGrid::TDbGrid(Query *query, QVector<QueryModel::Column> columns, QWidget *parent)
    : QTableView(parent), m_model(new GridModel(query, std::move(columns), this))
{
    setModel(m_model);
    m_model->applyWidths(this);
    ShowRowIndicator(this);
    SetUpReadOnlyGrid(this);

    // Query rows map one to one onto model rows: row n is index (n, 0), and a row outside the
    // model maps to an invalid index.
    auto *sync = new TRowSync(
        this, query,
        [this](int row) { return row >= 0 && row < m_model->rowCount() ? m_model->index(row, 0) : QModelIndex(); },
        [](const QModelIndex &index) { return index.row(); });
    connect(sync, &TRowSync::dblClick, this, &TDbGrid::dblClick);
}

// ---------------------------------------------------------------- TRowSync

TRowSync::TRowSync(QAbstractItemView *view, Query *query, std::function<QModelIndex(int)> indexOfRow,
                   std::function<int(const QModelIndex &)> rowOf)
    : QObject(view), m_view(view), m_query(query), m_indexOfRow(std::move(indexOfRow)), m_rowOf(std::move(rowOf))
{
    // Double-clicks land on the viewport, not on the view itself, so the filter sits there.
    view->viewport()->installEventFilter(this);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { picked(current); });
    connect(query, &Query::currentChanged, this, &TRowSync::follow);
    // A model reset invalidates the view's current index, so the view follows again then as well.
    connect(view->model(), &QAbstractItemModel::modelReset, this, &TRowSync::follow);
}

void TRowSync::follow()
{
    if (!m_query || m_syncing)
        return;
    // Marks the selection change as coming from the query, so picked ignores it instead of moving
    // the query.
    m_syncing = true;
    QModelIndex idx = m_indexOfRow(m_query->isActive() ? m_query->currentRow() : -1);
    if (idx.isValid()) {
        // Keep the column the user is in, so Space still ticks a check box.
        const QModelIndex inColumn = idx.sibling(idx.row(), qMax(0, m_view->currentIndex().column()));
        if (inColumn.isValid())
            idx = inColumn;
        m_view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view->scrollTo(idx);
    } else {
        // A closed query, or one with no current row, clears the selection.
        m_view->selectionModel()->clearSelection();
    }
    m_syncing = false;
}

void TRowSync::picked(const QModelIndex &current)
{
    if (m_syncing || !m_query || !current.isValid())
        return;
    // A line that is no row, or a pending row that keeps the list on it
    // until it is saved or cancelled: the selection goes back.
    const int row = m_rowOf(current);
    // follow is queued rather than called, so the selection goes back only after the view finishes
    // its own change of current index.
    if (row < 0 || !m_query->setCurrentRow(row))
        QMetaObject::invokeMethod(this, &TRowSync::follow, Qt::QueuedConnection);
}

bool TRowSync::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_view->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        emit dblClick();
        // Returning true swallows the double-click, so the view does not act on it itself.
        return true;
    }
    return QObject::eventFilter(o, e);
}

// ---------------------------------------------------------------- TLookupCombo

TLookupCombo::TLookupCombo(Query *source, const QString &listField, const QString &keyField, QWidget *parent)
    : QComboBox(parent), m_source(source), m_listField(listField), m_keyField(keyField)
{
    setEditable(false);
    connect(source, &Query::reset, this, &TLookupCombo::reload);
    // An opened list tells of its rows before it counts as open.
    connect(source, &Query::stateChanged, this, &TLookupCombo::reload);
    connect(this, &QComboBox::currentIndexChanged, this, &TLookupCombo::picked);
    reload();
}

void TLookupCombo::reload()
{
    // Keeps clear and setCurrentIndex from wiping m_key through picked.
    m_loading = true;
    clear();
    int shown = -1;
    if (m_source && m_source->isActive()) {
        for (int r = 0; r < m_source->rowCount(); ++r) {
            const QVariant k = m_source->valueAt(r, m_keyField);
            addItem(m_source->valueAt(r, m_listField).toString(), k);
            // Example: with m_key 7 and items keyed 3, 7, 7, row 1 is shown.
            if (shown < 0 && !m_key.isNull() && k == m_key)
                shown = r;
        }
    }
    // The row shown is gone: the pick list shows nothing. Its key is kept, as
    // a list being reread is empty for a moment.
    setCurrentIndex(shown);
    m_loading = false;
}

void TLookupCombo::setKey(const QVariant &key)
{
    int shown = -1;
    if (!key.isNull())
        for (int i = 0; i < count() && shown < 0; ++i)
            if (itemData(i) == key)
                shown = i;
    setCurrentIndex(shown);
    // Called directly because setCurrentIndex emits nothing when the index is unchanged, so m_key
    // and the source's current row are set either way.
    picked(shown);
}

void TLookupCombo::selectFirst()
{
    setCurrentIndex(count() > 0 ? 0 : -1);
    picked(currentIndex());
}

void TLookupCombo::picked(int index)
{
    if (m_loading)
        return;
    // A combo index is the source row, since reload adds one item per row in order.
    m_key = index >= 0 ? itemData(index) : QVariant();
    if (index >= 0 && m_source && m_source->isActive())
        m_source->setCurrentRow(index);
}
