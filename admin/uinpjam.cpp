/*
 * Implements the timetable list and the timetable window. TGroupedGrid shows a Query through a
 * tree model built of Nodes. For each query row it finds or creates one group node per level,
 * keyed by that level's field text, and hangs a leaf holding the row number beneath the last one.
 * Groups are then sorted by name and renumbered. The view rebuilds whenever the query resets,
 * changes state or changes a row, then expands everything, spans the group lines and has TRowSync
 * keep its current row in step. Tfinpjam adds lookup fields to ADOQuery3 and wires pick lists and
 * a time editor into TBrowseEdit's steps. It opens the import dialog with a callback that reloads
 * the list.
 */
#include "uinpjam.h"
#include "forminstance.h"
#include "uifont.h"

#include "timetext.h"
#include "uimportjam.h"
#include "umain.h"
#include "umodul.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <memory>
#include <vector>

Tfinpjam *finpjam = nullptr;

// ---------------------------------------------------------------- TGroupedGrid

class TGroupedGrid::Model : public QAbstractItemModel
{
public:
    // The query is held in a QPointer, so a deleted query reads as null and the model then shows
    // no rows.
    Model(Query *query, QVector<Group> groups, QVector<QueryModel::Column> columns, QObject *parent)
        : QAbstractItemModel(parent), m_query(query), m_groups(std::move(groups)), m_columns(std::move(columns))
    {
    }

    // A row line has row 0 or more. A group line has row -1 and a level of 0 or more. The root has
    // both set to -1. Every query row passes through each group level, so a node's children are
    // either all groups or all rows.
    struct Node
    {
        QString text;       // a group's value
        int level = -1;     // group level, -1 for the root and for rows
        int row = -1;       // the query row of a row line
        int position = 0;   // among its parent's children
        Node *parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };

    // The reset brackets the rebuild because existing indexes point at Nodes that are freed here.
    // Example: rows (Senin, A), (Selasa, A), (Senin, B) grouped by weekday, then category. The
    // root gets Senin (with A and B) and Selasa (with A), each holding one leaf. Sorting then puts
    // Selasa first. An inactive query leaves only an empty root.
    void rebuild()
    {
        beginResetModel();
        m_root = std::make_unique<Node>();
        m_rowNodes.clear();
        if (m_query && m_query->isActive()) {
            for (int r = 0; r < m_query->rowCount(); ++r) {
                Node *n = m_root.get();
                for (int level = 0; level < m_groups.size(); ++level)
                    n = groupOf(n, level, m_query->valueAt(r, m_groups.at(level).field).toString());
                auto leaf = std::make_unique<Node>();
                leaf->row = r;
                leaf->parent = n;
                // The hash lets indexOfRow find a leaf directly. Its pointers stay valid through
                // the push_back and the later sort, because those move the unique_ptrs and not the
                // Nodes they own.
                m_rowNodes.insert(r, leaf.get());
                n->children.push_back(std::move(leaf));
            }
            // Groups are created in the order their values first appear, so they are sorted only
            // once every row is placed.
            sortGroups(m_root.get());
        }
        endResetModel();
    }

    const Node *node(const QModelIndex &index) const
    {
        // An index carries its Node as the internal pointer; an invalid index stands for the root.
        return index.isValid() ? static_cast<const Node *>(index.internalPointer()) : m_root.get();
    }
    QModelIndex indexOf(const Node *n, int column = 0) const
    {
        // The root has no index. Any other node uses its stored position, which sortGroups keeps
        // equal to its place among its parent's children.
        return (!n || n == m_root.get()) ? QModelIndex() : createIndex(n->position, column, const_cast<Node *>(n));
    }
    QModelIndex indexOfRow(int row) const { return indexOf(m_rowNodes.value(row)); }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        const Node *p = node(parent);
        if (!p || row < 0 || row >= int(p->children.size()) || column < 0 || column >= m_columns.size())
            return {};
        return createIndex(row, column, p->children.at(row).get());
    }
    QModelIndex parent(const QModelIndex &child) const override
    {
        const Node *n = node(child);
        // The parent of a top-level group is the root, which indexOf turns into an invalid index.
        return (n && child.isValid()) ? indexOf(n->parent) : QModelIndex();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // Only column 0 has children, so cells in other columns report none.
        if (parent.column() > 0)
            return 0;
        const Node *p = node(parent);
        return p ? int(p->children.size()) : 0;
    }
    int columnCount(const QModelIndex & = {}) const override { return int(m_columns.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const Node *n = node(index);
        if (!index.isValid() || !n || role != Qt::DisplayRole)
            return {};
        // A group line shows text only in column 0, as "caption : value", for example "Hari :
        // Senin". The row spans the full width through setFirstColumnSpanned.
        if (n->row < 0)
            return index.column() == 0 ? m_groups.at(n->level).caption + QStringLiteral(" : ") + n->text : QVariant();
        // A leaf can name a row past the end if the query shrank before the rebuild ran; such a
        // cell stays empty.
        if (!m_query || !m_query->isActive() || n->row >= m_query->rowCount())
            return {};
        return m_query->valueAt(n->row, m_columns.at(index.column()).field).toString();
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || section < 0 || section >= m_columns.size())
            return {};
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return role == Qt::DisplayRole ? QVariant(m_columns.at(section).caption) : QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        const Node *n = node(index);
        if (!index.isValid() || !n)
            return Qt::NoItemFlags;
        // Group lines are enabled but not selectable, so selection only ever lands on row lines.
        return n->row < 0 ? Qt::ItemIsEnabled : (Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }

    const QVector<QueryModel::Column> &columns() const { return m_columns; }

private:
    // Reuses a group under this parent only on an exact, case-sensitive text match. "senin" and
    // "Senin" therefore become two groups, even though sorting compares them without case.
    Node *groupOf(Node *parent, int level, const QString &text)
    {
        for (auto &c : parent->children)
            if (c->row < 0 && c->text == text)
                return c.get();
        auto g = std::make_unique<Node>();
        g->text = text;
        g->level = level;
        g->parent = parent;
        parent->children.push_back(std::move(g));
        return parent->children.back().get();
    }
    // Groups stand in order of their names; rows keep the query's order.
    void sortGroups(Node *n)
    {
        std::stable_sort(n->children.begin(), n->children.end(), [](const auto &a, const auto &b) {
            // Returning false whenever a row is involved makes rows equal to each other, so the
            // stable sort keeps them in query order. Group lists hold no rows, so they sort fully
            // by name.
            if (a->row >= 0 || b->row >= 0)
                return false;
            return a->text.compare(b->text, Qt::CaseInsensitive) < 0;
        });
        // Positions are rewritten after the sort, and the recursion reaches every level; leaves
        // have no children, so it stops there.
        for (int i = 0; i < int(n->children.size()); ++i) {
            n->children.at(i)->position = i;
            sortGroups(n->children.at(i).get());
        }
    }

    QPointer<Query> m_query;
    QVector<Group> m_groups;
    QVector<QueryModel::Column> m_columns;
    std::unique_ptr<Node> m_root = std::make_unique<Node>();
    // These are non-owning pointers into m_root's tree, and each rebuild clears and refills them.
    QHash<int, const Node *> m_rowNodes;
};

TGroupedGrid::TGroupedGrid(Query *query, QVector<Group> groups, QVector<QueryModel::Column> columns, QWidget *parent)
    : QTreeView(parent), m_model(new Model(query, std::move(groups), std::move(columns), this)), m_query(query)
{
    setModel(m_model);
    // Repaints on a current-row or state change so the indicator drawn in drawRow follows the
    // query.
    connect(query, &Query::currentChanged, viewport(), qOverload<>(&QWidget::update));
    connect(query, &Query::stateChanged, viewport(), qOverload<>(&QWidget::update));
    // Both group levels, weekday and category, show their expander; the
    // groups stay expanded all the same.
    setRootIsDecorated(true);
    // The expander is drawn, but the user cannot collapse a group, either by clicking it or by
    // double-clicking.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    SetUpReadOnlyGrid(this);
    for (int c = 0; c < m_model->columns().size(); ++c)
        setColumnWidth(c, m_model->columns().at(c).width);

    // TRowSync gets two converters, query row to index and index to query row (-1 for groups), so
    // it can move either side to match the other.
    m_sync = new TRowSync(
        this, query, [this](int row) { return indexOfRow(row); },
        [this](const QModelIndex &index) { return queryRow(index); });
    connect(m_sync, &TRowSync::dblClick, this, &TGroupedGrid::dblClick);
    connect(query, &Query::reset, this, &TGroupedGrid::rebuild);
    // An opened query tells of its rows before it counts as open.
    connect(query, &Query::stateChanged, this, &TGroupedGrid::rebuild);
    // Any changed row rebuilds the whole tree, since a new weekday or category can move the row
    // into another group.
    connect(query, &Query::rowChanged, this, &TGroupedGrid::rebuild);
    rebuild();
}

void TGroupedGrid::rebuild()
{
    m_model->rebuild();
    // A model reset leaves every item collapsed, so each rebuild expands them all again.
    expandAll();
    // A group line spans the row, as a group's caption does.
    std::function<void(const QModelIndex &)> span = [&](const QModelIndex &parent) {
        for (int r = 0; r < m_model->rowCount(parent); ++r) {
            const QModelIndex idx = m_model->index(r, 0, parent);
            // Only group lines are spanned and descended into; row lines have no children.
            if (queryRow(idx) < 0) {
                setFirstColumnSpanned(r, parent, true);
                span(idx);
            }
        }
    };
    span(QModelIndex());
    // The reset cleared the view's current index, so the sync is asked to follow the query's
    // current row again.
    m_sync->follow();
}

void TGroupedGrid::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QTreeView::drawRow(painter, option, index);
    const int row = queryRow(index);
    if (row < 0 || !m_query || row != m_query->currentRow())
        return;
    // A row stands two group levels in, so the space before it is free.
    const QPixmap mark = RowIndicatorMark(m_query->state());
    // The logical height is used so centring also holds on high-DPI screens. A 32 px mark at ratio
    // 2 is 16 high, so a 24-high row draws it 4 below its top.
    const qreal height = mark.height() / mark.devicePixelRatio();
    painter->drawPixmap(QPointF(2, option.rect.top() + (option.rect.height() - height) / 2), mark);
}

QModelIndex TGroupedGrid::indexOfRow(int queryRow) const
{
    return m_model->indexOfRow(queryRow);
}

int TGroupedGrid::queryRow(const QModelIndex &index) const
{
    // An invalid index and a group line both give -1.
    const Model::Node *n = index.isValid() ? m_model->node(index) : nullptr;
    return n ? n->row : -1;
}

// ---------------------------------------------------------------- Tfinpjam

namespace {

TPatternForm::Look InpjamLook()
{
    TPatternForm::Look l;
    l.caption = QStringLiteral("Input Jam");
    l.heading = QStringLiteral("Input Jam");
    l.line = QStringLiteral("Untuk Mengisi Jam Bell Berbunyi");
    l.client = QSize(521, 466);
    return l;
}

// Lists every timetable row except those whose kode is 0.
const QString kList = QStringLiteral("select * from tsetjam where kode<>0");
// Its two parameters are bound to the category and weekday texts in FormShow.
const QString kModeHolder = QStringLiteral("select * from QRsetjam where kategori=?and hari=?");

// A looked-up name cut to the width of its field.
void AddLookup(Query &q, const QString &name, const QString &keyField, Query *source, const QString &sourceKey,
               const QString &sourceResult, int width)
{
    // The raw name is looked up into "<name>_full", and the shown field is a calculated cut of it.
    // With width 25, a 30-character period name shows its first 25 characters. A missing lookup
    // stays null instead of becoming an empty string.
    const QString full = name + QStringLiteral("_full");
    q.addLookupField(full, keyField, source, sourceKey, sourceResult);
    q.addCalcField(name, [full, width](const Query &query, int row) -> QVariant {
        const QVariant v = query.valueAt(row, full);
        return v.isNull() ? v : QVariant(v.toString().left(width));
    });
}

} // namespace

Tfinpjam::Tfinpjam(QWidget *parent)
    : TPatternForm(InpjamLook(), parent), ADOQuery1(ModuleConnection(), this),
      ADOQuery2(ModuleConnection(), this),
      ADOQuery3(ModuleConnection(), this)
{
    setObjectName(QStringLiteral("finpjam"));
    ADOQuery1.setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2.setObjectName(QStringLiteral("ADOQuery2"));
    ADOQuery3.setObjectName(QStringLiteral("ADOQuery3"));
    ADOQuery3.setSql(QStringLiteral("select * from tsetjam"));
    AddLookup(ADOQuery3, QStringLiteral("lkkategori"), QStringLiteral("kodekategori"), &fmodul->adolkkategori,
              QStringLiteral("Kode"), QStringLiteral("Kategori"), 50);
    AddLookup(ADOQuery3, QStringLiteral("lkhari"), QStringLiteral("kodehari"), &fmodul->adolkhari,
              QStringLiteral("Kode"), QStringLiteral("hari"), 50);
    AddLookup(ADOQuery3, QStringLiteral("lkjam"), QStringLiteral("kodejam"), &fmodul->adolkjam,
              QStringLiteral("kode"), QStringLiteral("jamke"), PeriodWidth);

    const QFont font16 = PixelFont(QStringLiteral("Verdana"), 16);
    // Grouping uses the shown lookup texts, weekday first and category second. Two items whose
    // names agree over the first 50 characters therefore share a group.
    cxGrid1DBTableView1 = new TGroupedGrid(&ADOQuery3,
                                           {{QStringLiteral("lkhari"), QStringLiteral("Hari")},
                                            {QStringLiteral("lkkategori"), QStringLiteral("Kategori")}},
                                           {{QStringLiteral("lkjam"), QStringLiteral("Jam Ke"), 200},
                                            {QStringLiteral("jam"), QStringLiteral("Jam"), 100}});
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setFont(font16);
    // The names shown come from the data module's lists: a reread list
    // renames the rows and their groups at once.
    for (Query *q : {&fmodul->adolkkategori, &fmodul->adolkhari, &fmodul->adolkjam})
        connect(q, &Query::reset, cxGrid1DBTableView1, &TGroupedGrid::rebuild);

    const Body body = makeBody(QRect(22, 70, 483, 337), PanelHeight, cxGrid1DBTableView1);
    RzPanel2 = body.RzPanel2;
    Panel = body.Panel;
    cxGrid1 = body.cxGrid1;

    auto label = [&](const QString &name, const QString &text, int y) {
        auto *l = new QLabel(text, Panel);
        l->setObjectName(name);
        l->setFont(font16);
        l->setGeometry(16, y, 300, 22);
    };
    auto pick = [&](const QString &name, Query *source, const QString &listField, const QString &keyField, int y) {
        auto *c = new TLookupCombo(source, listField, keyField, Panel);
        c->setObjectName(name);
        c->setFont(font16);
        c->setGeometry(16, y, 443, 27);
        return c;
    };
    label(QStringLiteral("Label1"), QStringLiteral("Kategori :"), 4);
    cxLookupComboBox1 = pick(QStringLiteral("cxLookupComboBox1"), &fmodul->adolkkategori, QStringLiteral("Kategori"),
                             QStringLiteral("Kode"), 26);
    label(QStringLiteral("Label2"), QStringLiteral("Hari :"), 55);
    cxLookupComboBox2 = pick(QStringLiteral("cxLookupComboBox2"), &fmodul->adolkhari, QStringLiteral("hari"),
                             QStringLiteral("Kode"), 77);
    label(QStringLiteral("Label3"), QStringLiteral("Jam Ke- :"), 106);
    cxLookupComboBox3 = pick(QStringLiteral("cxLookupComboBox3"), &fmodul->adolkjam, QStringLiteral("jamke"),
                             QStringLiteral("kode"), 128);
    label(QStringLiteral("Label4"), QStringLiteral("Jam :"), 157);
    cxDBTimeEdit1 = new TDbTimeEdit(&ADOQuery3, QStringLiteral("jam"), Panel);
    cxDBTimeEdit1->setObjectName(QStringLiteral("cxDBTimeEdit1"));
    cxDBTimeEdit1->setFont(font16);
    cxDBTimeEdit1->setGeometry(16, 179, 121, 27);
    setTabOrder(cxLookupComboBox1, cxLookupComboBox2);
    setTabOrder(cxLookupComboBox2, cxLookupComboBox3);
    setTabOrder(cxLookupComboBox3, cxDBTimeEdit1);

    // The import button is placed separately, below, on the same row as the row buttons.
    makeRowButtons(416, {22, 114, 206, 416});
    btnimport = makeButton(RzPanel1, QStringLiteral("btnimport"), QStringLiteral("Import"), QRect(299, 416, 89, 35));
    btnimport->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));

    Pattern = new TBrowseEdit(&ADOQuery3, this);
    // ADOQuery1 serves as the mode holder and ADOQuery2 fetches new kode values from tsetjam's
    // kode column.
    Pattern->setModeHolder(&ADOQuery1);
    Pattern->setNewKode(&ADOQuery2, QStringLiteral("tsetjam"), QStringLiteral("kode"));
    Pattern->setEditAreaHeight(Panel, PanelHeight);
    Pattern->setButtons({btntambah, btnedit, btnhapus, btnimport, btnkeluar}, {btnsimpan, btnbatal});
    // The pick lists show only names of their items, so their texts are
    // tested as they stand.
    Pattern->setFields({{cxLookupComboBox1, QStringLiteral("Kategori Tidak Boleh Kosong"), false},
                        {cxLookupComboBox2, QStringLiteral("Hari Tidak Boleh Kosong"), false},
                        {cxLookupComboBox3, QStringLiteral("Jam Ke Tidak Boleh Kosong"), false}});
    Pattern->setEnterKeys(false);
    // A new row starts with the first item of each pick list.
    Pattern->steps.add = [this] {
        cxLookupComboBox1->selectFirst();
        cxLookupComboBox2->selectFirst();
        cxLookupComboBox3->selectFirst();
    };
    Pattern->steps.edit = [this] { showRowItems(); };
    Pattern->steps.fill = [this](bool newRow) { fillRow(newRow); };
    // After a save the whole list is reread, and the grid regroups through the query's signals.
    Pattern->steps.saved = [this] { RefreshList(); };
    connect(Pattern, &TBrowseEdit::modeChanged, this, &Tfinpjam::DataSource1StateChange);

    wireRowButtons();
    connect(cxGrid1DBTableView1, &TGroupedGrid::dblClick, this, &Tfinpjam::cxGrid1DBTableView1DblClick);
    connect(btnimport, &QPushButton::clicked, this, &Tfinpjam::btnimportClick);
}

Tfinpjam::~Tfinpjam()
{
    ReleaseInstance(finpjam, this);
}

void Tfinpjam::RefreshList()
{
    // Reopening the list fires the query signals the grid listens to, so the groups are rebuilt.
    OpenQuery(ADOQuery3, kList);
}

void Tfinpjam::FormShow()
{
    Pattern->guarded([this] {
        // The lookup lists are reread before anything else. The mode holder's parameters are taken
        // from the pick lists, and the grid's lookup fields read from the same lists.
        for (Query *q : {&fmodul->adolkkategori, &fmodul->adolkhari, &fmodul->adolkjam}) {
            q->close();
            q->open();
        }
        OpenQuery(ADOQuery1, kModeHolder, {cxLookupComboBox1->currentText(), cxLookupComboBox2->currentText()});
        // The mode holder declares the stored query's columns: one missing
        // fails the showing, as a missing declared field did.
        for (const char *field : {"kategori", "hari", "jamke", "jam", "bunyi", "kodejam"})
            if (!ADOQuery1.hasField(QLatin1String(field))) {
                // Closing leaves ADOQuery1 inactive, which DataSource1StateChange checks for.
                ADOQuery1.close();
                throw DbError(QStringLiteral("ADOQuery1: Field '%1' not found").arg(QLatin1String(field)));
            }
        RefreshList();
    });
}

void Tfinpjam::DataSource1StateChange()
{
    // A mode holder that could not be reopened leaves the window editing with
    // nothing to edit; Keluar stays in sight so the window can be left, and
    // the next showing tries again.
    if (!ADOQuery1.isActive())
        btnkeluar->setVisible(true);
}

void Tfinpjam::showRowItems()
{
    // Each pick list shows the row's own item, found by its key, so Simpan
    // keeps the row's period even where two periods share a name.
    cxLookupComboBox1->setKey(ADOQuery3.value(QStringLiteral("kodekategori")));
    cxLookupComboBox2->setKey(ADOQuery3.value(QStringLiteral("kodehari")));
    cxLookupComboBox3->setKey(ADOQuery3.value(QStringLiteral("kodejam")));
}

void Tfinpjam::fillRow(bool newRow)
{
    // A row's category and weekday are fixed when it is added; an edit
    // changes only its period and ring time.
    if (newRow) {
        ADOQuery3.setValue(QStringLiteral("kodekategori"), cxLookupComboBox1->key());
        ADOQuery3.setValue(QStringLiteral("kodehari"), cxLookupComboBox2->key());
    }
    // The period is written on adding and on editing alike.
    ADOQuery3.setValue(QStringLiteral("kodejam"), cxLookupComboBox3->key());
    // A new row whose time was never touched rings at the time its editor
    // shows, not at no time at all.
    if (ADOQuery3.value(QStringLiteral("jam")).isNull())
        ADOQuery3.setValue(QStringLiteral("jam"), cxDBTimeEdit1->clockText());
}

void Tfinpjam::cxGrid1DBTableView1DblClick()
{
    // A double-click while a row is pending would turn the pending entry into
    // an edit of itself and put back the items the row had before it.
    if (ADOQuery3.isEditing())
        return;
    // Outside editing, a double-click anywhere on the list acts like the edit button.
    btneditClick();
}

void Tfinpjam::btnimportClick()
{
    // The import dialog is created once and reused. It is parented to this window's parent when
    // there is one.
    if (!fimportjam)
        fimportjam = new Tfimportjam(parentWidget() ? parentWidget() : this);
    // The reload is handed over on every press, so it targets this window. Through the QPointer it
    // does nothing once this window is gone.
    QPointer<Tfinpjam> self(this);
    fimportjam->setTimetableReload([self] {
        if (self)
            self->RefreshList();
    });
    // The dialog is shown through ShowModal.
    ShowModal(fimportjam);
}
