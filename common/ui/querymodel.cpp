/*
 * Adapts a Query to Qt's table model for read-only grids. Cell text and check states come from the
 * query's rows by field name, and the vertical header becomes a row indicator whose mark
 * RowIndicatorMark draws. The model keeps no rows of its own: it relays the query's reset,
 * row-change, current-row and state signals as model resets, dataChanged and headerDataChanged. It
 * remembers only the row where the mark was last shown. The helper functions set up the views that
 * show such a model.
 */
#include "querymodel.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTableView>
#include <QTreeView>
#include <utility>

// The marks of the row indicator, drawn once per state.
QPixmap RowIndicatorMark(Query::State state)
{
    // Two pixels narrower than the header, so side is 12 and the centre falls at (6, 6).
    const int side = QueryModel::IndicatorWidth - 2;
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(side / 2.0, side / 2.0);
    if (state == Query::Insert) {
        // "*": three strokes through the centre.
        p.setPen(QPen(Qt::black, 1.5));
        // Each pass draws one 8-pixel line through the centre, 4 pixels out on each side, turned
        // by 60 degrees: 90, 150 and 210 give the six arms.
        for (int a = 0; a < 3; ++a) {
            QLineF l(c, c + QPointF(4, 0));
            l.setAngle(90 + a * 60);
            QLineF back(c, c + QPointF(4, 0));
            back.setAngle(270 + a * 60);
            p.drawLine(back.p2(), l.p2());
        }
    } else if (state == Query::Edit) {
        p.fillRect(QRectF(c.x() - 1.5, c.y() - 5, 3, 10), Qt::black);
    } else {
        // Any other state gets a triangle pointing right, 6 wide and 10 high.
        QPainterPath tri;
        tri.moveTo(c.x() - 3, c.y() - 5);
        tri.lineTo(c.x() + 3, c.y());
        tri.lineTo(c.x() - 3, c.y() + 5);
        tri.closeSubpath();
        p.fillPath(tri, Qt::black);
    }
    return pm;
}

QueryModel::QueryModel(Query *query, QVector<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_query(query), m_columns(std::move(columns))
{
    // The query replaced its rows wholesale, so views drop every index; the modelReset link below
    // then moves the indicator.
    connect(query, &Query::reset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(query, &Query::rowChanged, this, [this](int row) {
        // Rows the model does not show, such as -1, are ignored.
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(query, &Query::currentChanged, this, &QueryModel::indicatorMoved);
    connect(query, &Query::stateChanged, this, &QueryModel::indicatorMoved);
    connect(this, &QAbstractItemModel::modelReset, this, &QueryModel::indicatorMoved);
}

void QueryModel::indicatorMoved()
{
    // The header repaints the section it is told about: the old place of the
    // mark and its new one (or its new shape).
    const int rows = rowCount();
    // An inactive or destroyed query has no current row, so only the old mark is repainted.
    const int now = m_query && m_query->isActive() ? m_query->currentRow() : -1;
    const int before = std::exchange(m_indicatorRow, now);
    for (int row : {before, now})
        if (row >= 0 && row < rows)
            emit headerDataChanged(Qt::Vertical, row, row);
}

int QueryModel::rowCount(const QModelIndex &parent) const
{
    // m_query is a QPointer, so a destroyed query reads as null and the grid shows no rows.
    if (parent.isValid() || !m_query || !m_query->isActive())
        return 0;
    return m_query->rowCount();
}

int QueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_query || !m_query->isActive())
        return {};
    const Column &col = m_columns.at(index.column());
    if (!m_query->hasField(col.field))
        return {};
    const QVariant v = m_query->valueAt(index.row(), col.field);
    if (col.checkBox) {
        // Example: a stored 1 gives Qt::Checked, and 0 or an empty value gives Qt::Unchecked;
        // check-box columns show no text.
        if (role == Qt::CheckStateRole)
            return v.toLongLong() != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole)
        return v.toString();
    return {};
}

QVariant QueryModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role == Qt::TextAlignmentRole && o == Qt::Horizontal)
        return int(Qt::AlignCenter);
    if (o == Qt::Vertical) {
        switch (role) {
        case Qt::DisplayRole:
            // An empty string keeps row numbers out of the indicator column.
            return QString();
        case Qt::SizeHintRole:
            return QSize(IndicatorWidth, 0);
        case Qt::DecorationRole:
            if (m_query && m_query->isActive() && section == m_query->currentRow())
                return RowIndicatorMark(m_query->state());
            return {};
        default:
            return {};
        }
    }
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal)
        return section < m_columns.size() ? m_columns.at(section).caption : QString();
    return {};
}

Qt::ItemFlags QueryModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_columns.at(index.column()).checkBox)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void ShowRowIndicator(QTableView *view)
{
    QHeaderView *header = view->verticalHeader();
    header->setVisible(true);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setFixedWidth(QueryModel::IndicatorWidth);
}

namespace {

void SetUpReadOnly(QAbstractItemView *view, QHeaderView *header)
{
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setTabKeyNavigation(false);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignCenter);
}

} // namespace

void SetUpReadOnlyGrid(QTableView *view)
{
    view->setSortingEnabled(false);
    SetUpReadOnly(view, view->horizontalHeader());
}

void SetUpReadOnlyGrid(QTreeView *view)
{
    view->setSortingEnabled(false);
    SetUpReadOnly(view, view->header());
}
