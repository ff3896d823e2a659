#pragma once
#include "dbquery.h"

#include <QAbstractTableModel>
#include <QPointer>

class QTableView;
class QTreeView;

// A grid's view of a Query: the columns and captions the window asks for,
// read from the query's current rows (the row being added included). The
// vertical header is the row indicator: a triangle at the current row, a
// star while that row is being added and a bar while it is being edited.
class QueryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString field;
        QString caption;
        int width = 100;
        bool checkBox = false;   // a yes/no field shown and toggled as a check box
    };

    QueryModel(Query *query, QVector<Column> columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const QVector<Column> &columns() const { return m_columns; }

    // The width of the row indicator column.
    static constexpr int IndicatorWidth = 14;
    Query *query() const { return m_query; }

    // Applies the column widths to a view showing this model.
    template <typename View>
    void applyWidths(View *view) const
    {
        for (int c = 0; c < m_columns.size(); ++c)
            view->setColumnWidth(c, m_columns.at(c).width);
    }

private:
    void indicatorMoved();

    QPointer<Query> m_query;
    int m_indicatorRow = -1;
    QVector<Column> m_columns;
};

// The row indicator's mark for the current row of a query in this state: a
// triangle while browsing, "*" while adding, a bar while editing.
QPixmap RowIndicatorMark(Query::State state);

// Shows a table view's vertical header as the row indicator of its
// QueryModel: fixed width, rows not resizable by dragging.
void ShowRowIndicator(QTableView *view);

// A grid that only shows rows: nothing is edited, sorted or moved; a click
// picks one whole row; Tab leaves the grid; the column captions are centred,
// and the header is neither clicked nor highlighted.
void SetUpReadOnlyGrid(QTableView *view);
void SetUpReadOnlyGrid(QTreeView *view);
