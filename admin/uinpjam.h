#pragma once
#include "dbtimeedit.h"
#include "browseedit.h"
#include "patternform.h"

#include <QAbstractItemModel>
#include <QTreeView>

class QLabel;

// The timetable list: the rows of a query grouped by two of its fields (the
// weekday, then the category within it), every group always expanded, each
// group in order of its name and the rows within a group in the query's order.
// Its current row follows the query's; while a row is pending it cannot move.
class TGroupedGrid : public QTreeView
{
    Q_OBJECT
public:
    struct Group
    {
        QString field;
        QString caption;
    };

    TGroupedGrid(Query *query, QVector<Group> groups, QVector<QueryModel::Column> columns, QWidget *parent = nullptr);

    // The model index of a query row (its first column), invalid when none.
    QModelIndex indexOfRow(int queryRow) const;
    // The query row behind an index, -1 for a group line.
    int queryRow(const QModelIndex &index) const;
    // Rebuilds the groups from the query (also when a pick list it looks up
    // names in was reread).
    void rebuild();

protected:
    // The current row carries the row indicator in the space left of it.
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    // A double-click anywhere on the list, on a row, a group or its empty part.
    void dblClick();

private:
    class Model;

    Model *m_model;
    TRowSync *m_sync;
    QPointer<Query> m_query;
};

// "Input Jam": the weekly timetable (tsetjam). The mode follows a second
// query, the mode holder ADOQuery1 over QRsetjam, which is never posted.
class Tfinpjam : public TPatternForm
{
    Q_OBJECT
public:
    explicit Tfinpjam(QWidget *parent = nullptr);
    ~Tfinpjam() override;

    static constexpr int PanelHeight = 211;
    static constexpr int PeriodWidth = 25;   // characters of "Jam Ke" in the list

    Query ADOQuery1;   // the mode holder
    Query ADOQuery2;   // the key query
    Query ADOQuery3;   // the list

    QFrame *RzPanel2 = nullptr;
    QFrame *Panel = nullptr;
    QWidget *cxGrid1 = nullptr;
    TGroupedGrid *cxGrid1DBTableView1 = nullptr;
    TLookupCombo *cxLookupComboBox1 = nullptr;   // category
    TLookupCombo *cxLookupComboBox2 = nullptr;   // weekday
    TLookupCombo *cxLookupComboBox3 = nullptr;   // period
    TDbTimeEdit *cxDBTimeEdit1 = nullptr;
    QPushButton *btnimport = nullptr;

public slots:
    void cxGrid1DBTableView1DblClick();
    void btnimportClick();

protected:
    void FormShow() override;

private:
    void RefreshList();
    void DataSource1StateChange();
    void fillRow(bool newRow);
    void showRowItems();
};

// Created on the first press of "Input Jam" and kept until the program ends;
// Keluar only hides it.
extern Tfinpjam *finpjam;
