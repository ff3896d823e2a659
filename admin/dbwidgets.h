#pragma once
// The data-aware widgets of the administration program: an entry field bound
// to one field of a query, the read-only list over a query, the row sync
// between a view and a query, and the pick list over one of the data
// module's lists.

#include "apperror.h"
#include "dbquery.h"
#include "querymodel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <functional>

// The calculated row number `lkno`: the row's position in the list, 1 for
// the first row, and 1 where the list reports none (the row being added).
void AddRowNumberField(Query &q, const QString &name = QStringLiteral("lkno"));

// The text an entry field shows (line edits, combo boxes, or a "text"
// property).
QString FieldText(const QWidget *w);

// An entry field bound to one field of a query. It shows the current row's
// value; typing into it while the query browses puts the row into edit (the
// data source's automatic editing) and writes the text into the row. On a
// closed query it takes no typing.
class TDbEdit : public QLineEdit
{
    Q_OBJECT
public:
    TDbEdit(Query *query, const QString &field, QWidget *parent = nullptr);
    Query *query() const { return m_query; }
    const QString &field() const { return m_field; }

signals:
    // Typing put the row into edit (or started a row on an empty list).
    void autoEdited();
    // The query refused to go into edit; the text is what the data layer said.
    void editFailed(const AppError &e);

private:
    void showValue();
    void typed(const QString &text);

    QPointer<Query> m_query;
    QString m_field;
    bool m_writing = false;
};

// A bound editor that holds typed text before it writes it into the row
// (the text may be half typed). Simpan tells every such editor of its window
// to take its text first; false stops the save with the row still pending.
class TCommitEditor
{
public:
    virtual ~TCommitEditor() = default;
    virtual bool commitEdit() = 0;
};


// Calls show whenever what a bound field shows of the query may have changed:
// rows reread, another current row, a change of state or of the current row's
// values.
void FollowCurrentRow(Query *query, QObject *context, const std::function<void()> &show);

// Keeps a list view's current row and the query's current row together: the
// view follows the query, and a row picked in the view becomes the query's
// current row. While a row is pending the query refuses the move and the
// view goes back. Also reports a double-click anywhere on the view.
class TRowSync : public QObject
{
    Q_OBJECT
public:
    // indexOfRow: the view's index of a query row (invalid when none);
    // rowOf: the query row behind an index (-1 for a line that is no row).
    TRowSync(QAbstractItemView *view, Query *query, std::function<QModelIndex(int)> indexOfRow,
             std::function<int(const QModelIndex &)> rowOf);

    // Puts the view on the query's current row.
    void follow();

signals:
    void dblClick();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void picked(const QModelIndex &current);

    QAbstractItemView *m_view;
    QPointer<Query> m_query;
    std::function<QModelIndex(int)> m_indexOfRow;
    std::function<int(const QModelIndex &)> m_rowOf;
    bool m_syncing = false;
};

// The list: a read-only grid over a query, one row selected, a row indicator
// at its left edge, columns neither sorted, moved nor edited. Its current row
// follows the query's; while a row is pending the current row cannot move.
class TDbGrid : public QTableView
{
    Q_OBJECT
public:
    TDbGrid(Query *query, QVector<QueryModel::Column> columns, QWidget *parent = nullptr);

signals:
    // A double-click anywhere on the list, on a row or on its empty part.
    void dblClick();
    // The user ticked or cleared the check box of a check-box column (mouse
    // or Space). The grid changes nothing itself: the window decides what is
    // stored, and the box shows the stored value.
    void checkToggled(int row, int column);

private:
    QueryModel *m_model;
};

// A pick list over one of the data module's lists (categories, weekdays,
// periods): it shows the names of the list's rows, and key() is the key of
// the item it shows. Two rows of one name are two items, each with its own
// key, so the key stored is always that of the item in sight. The item shown
// is kept by its key while the list is closed and reopened; when its row is
// gone the pick list shows nothing. Picking an item also moves the list's
// current row to it, so that code reading the list's current row sees the
// item the user picked.
class TLookupCombo : public QComboBox
{
    Q_OBJECT
public:
    TLookupCombo(Query *source, const QString &listField, const QString &keyField, QWidget *parent = nullptr);

    // The key of the item shown; null when the pick list shows nothing.
    QVariant key() const { return currentIndex() >= 0 ? itemData(currentIndex()) : QVariant(); }
    // Shows the item whose key is key; nothing when there is none.
    void setKey(const QVariant &key);
    // Shows the list's first item (nothing on an empty list).
    void selectFirst();

private:
    void reload();
    void picked(int index);

    QPointer<Query> m_source;
    QString m_listField;
    QString m_keyField;
    QVariant m_key;
    bool m_loading = false;
};
