/*
 * Implements the widgets and the controller behind the list windows: bound line edits, a grid kept
 * in step with its query, a fixed dialog frame, a ready-made list window, the browse/edit
 * controller and a key-keeping pick list. TListForm builds the TPatternForm frame, puts a TDbGrid
 * over ADOQuery1 and hands the row buttons to a TBrowseEdit. TRowSync keeps the grid's current row
 * and the query's current row together. TBrowseEdit follows its mode holder's stateChanged to open
 * or close the edit area and swap the button sets. Its add, edit, save, cancel and remove run
 * inside guarded, so an AppError goes to the failure handler. The flags m_writing, m_syncing and
 * m_loading stop a widget's own writes from coming back to it through the query's or view's
 * signals.
 */
#include "ubrowseedit.h"

#include "dbconnection.h"
#include "umodul.h"
#include "windowframe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Skips characters at or below a space from both ends and returns the middle. For example "\t ab
// \n" gives b=2 and e=4, so the result is "ab"; an empty or all-blank text gives b==e and an empty
// result.
QString Trim(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b) <= QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) <= QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

void AddRowNumberField(Query &q, const QString &name)
{
    // Each row shows its recNo; any value below 1 is shown as 1, so a row without a position still
    // reads 1.
    q.addCalcField(name, [](const Query &query, int row) -> QVariant {
        const int n = query.recNo(row);
        return n < 1 ? 1 : n;
    });
}

// A line edit is checked first, then a combo box, then any widget's "text" property; a null widget
// gives an empty text, which checkFields treats as an empty field.
QString FieldText(const QWidget *w)
{
    if (const auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (const auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    return w ? w->property("text").toString() : QString();
}

// ---------------------------------------------------------------- Alt keys

namespace {

class AltKeyGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    // Installed on the application, so it sees key presses for every object; returning true drops
    // the event before the widget gets it.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // A chord that matched a shortcut never arrives here as a key press;
        // one that reaches a widget has no button to press, and its text is
        // not typing. Menus read their own mnemonics from key presses.
        if (e->type() != QEvent::KeyPress || !o->isWidgetType() || qobject_cast<QMenu *>(o))
            return false;
        const auto *k = static_cast<QKeyEvent *>(e);
        // Alt alone or Alt with a non-printing key has no printable text and passes; Alt+T with
        // text "t" is dropped.
        return k->modifiers().testFlag(Qt::AltModifier) && !k->text().isEmpty() && k->text().at(0).isPrint();
    }
};

} // namespace

void InstallAltKeyGuard()
{
    // The pointer turns null if the guard is destroyed along with its QApplication, so a later
    // application gets a new one; before any QApplication exists nothing is installed.
    static QPointer<AltKeyGuard> guard;
    if (guard || !qApp)
        return;
    guard = new AltKeyGuard(qApp);
    qApp->installEventFilter(guard);
}

// ---------------------------------------------------------------- TDbEdit

void FollowCurrentRow(Query *query, QObject *context, const std::function<void()> &show)
{
    // The rowChanged lambda checks q before it asks for the current row; changes to rows other
    // than the current one are ignored because the field shows only the current row.
    QPointer<Query> q(query);
    QObject::connect(query, &Query::reset, context, show);
    QObject::connect(query, &Query::currentChanged, context, show);
    QObject::connect(query, &Query::stateChanged, context, show);
    QObject::connect(query, &Query::rowChanged, context, [q, show](int row) {
        if (q && row == q->currentRow())
            show();
    });
}

TDbEdit::TDbEdit(Query *query, const QString &field, QWidget *parent)
    : QLineEdit(parent), m_query(query), m_field(field)
{
    // The constructor does not fill the text itself; it stays empty until the query emits one of
    // the followed signals.
    FollowCurrentRow(query, this, [this] { showValue(); });
    connect(this, &QLineEdit::textEdited, this, &TDbEdit::typed);
}

void TDbEdit::showValue()
{
    // While typed writes into the row, the query's own signals would reset the text and the cursor
    // under the user's fingers, so they are skipped.
    if (m_writing)
        return;
    QString text;
    // A closed query, no current row or an unknown field all show an empty text; setText is only
    // called on a real difference, so the cursor does not jump on every signal.
    if (m_query && m_query->isActive() && m_query->currentRow() >= 0 && m_query->hasField(m_field))
        text = m_query->value(m_field).toString();
    if (text != QLineEdit::text())
        setText(text);
}

// textEdited fires only for user input, not for setText, so showValue's own updates never come
// back here.
void TDbEdit::typed(const QString &text)
{
    // On a closed query the keystroke is undone by showing the stored value again.
    if (!m_query || !m_query->isActive()) {
        showValue();
        return;
    }
    // Kept because setText moves the cursor to the end.
    const int cursor = cursorPosition();
    bool started = false;
    m_writing = true;
    try {
        // started is set only when this keystroke moved the query out of Browse; only then is
        // autoEdited emitted.
        if (m_query->state() == Query::Browse) {
            m_query->edit();
            started = true;
        }
        m_query->setValue(m_field, text);
    } catch (const AppError &e) {
        // m_writing is cleared first so showValue can put back what the row holds.
        m_writing = false;
        showValue();
        emit editFailed(e);
        return;
    }
    m_writing = false;
    // Puts the typed text back if the widget no longer shows it, then restores the saved cursor
    // position.
    if (QLineEdit::text() != text)
        setText(text);
    setCursorPosition(cursor);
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

    // Every role other than the check state, and every column without a check box, is refused, so
    // nothing is written into the row through the model.
    bool setData(const QModelIndex &index, const QVariant &, int role) override
    {
        if (role != Qt::CheckStateRole || !index.isValid() || !columns().at(index.column()).checkBox)
            return false;
        emit m_grid->checkToggled(index.row(), index.column());
        return true;
    }

private:
    TDbGrid *m_grid;
};

} // namespace

// Editing through the view is off; the only change the grid passes on is a check-box toggle,
// through checkToggled.
TDbGrid::TDbGrid(Query *query, QVector<QueryModel::Column> columns, QWidget *parent)
    : QTableView(parent), m_model(new GridModel(query, std::move(columns), this))
{
    setModel(m_model);
    m_model->applyWidths(this);
    ShowRowIndicator(this);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);

    // The row sync is parented to the grid. Query row r maps to the cell (r, 0) when r is within
    // the model's rows, else to an invalid index; an index's row is taken as the query row
    // unchanged.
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
    // The viewport receives the mouse events of the list, including double-clicks on its empty
    // part.
    view->viewport()->installEventFilter(this);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { picked(current); });
    // Follows both the query's move and a model reset, which drops the view's current index.
    connect(query, &Query::currentChanged, this, &TRowSync::follow);
    connect(view->model(), &QAbstractItemModel::modelReset, this, &TRowSync::follow);
}

void TRowSync::follow()
{
    // setCurrentIndex below emits currentRowChanged; with m_syncing set, picked ignores it, so the
    // view's move is not pushed back into the query.
    if (!m_query || m_syncing)
        return;
    m_syncing = true;
    // A closed query is treated as having no row, which clears the selection.
    QModelIndex idx = m_indexOfRow(m_query->isActive() ? m_query->currentRow() : -1);
    if (idx.isValid()) {
        // Keep the column the user is in, so Space still ticks a check box.
        const QModelIndex inColumn = idx.sibling(idx.row(), qMax(0, m_view->currentIndex().column()));
        if (inColumn.isValid())
            idx = inColumn;
        m_view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view->scrollTo(idx);
    } else {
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
    // The reset is queued so it runs after the selection model has finished the change it is
    // reporting.
    if (row < 0 || !m_query->setCurrentRow(row))
        QMetaObject::invokeMethod(this, &TRowSync::follow, Qt::QueuedConnection);
}

bool TRowSync::eventFilter(QObject *o, QEvent *e)
{
    // Returning true keeps the double-click from the view itself, so only dblClick reacts to it.
    if (o == m_view->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        emit dblClick();
        return true;
    }
    return QObject::eventFilter(o, e);
}

// ---------------------------------------------------------------- TPatternForm

namespace {

// The decorative picture beside the heading: a small bell on a rounded tile.
QPixmap BellPicture(QSize size)
{
    // The bell's heights scale with the picture while its widths are fixed pixels around the
    // centre. At 48x39, cx is 24, the bell spans x 14 to 34 and runs from y 7.8 down to about
    // 28.9.
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient tile(0, 0, 0, size.height());
    tile.setColorAt(0, QColor(96, 96, 96));
    tile.setColorAt(1, QColor(40, 40, 40));
    p.setPen(QPen(QColor(20, 20, 20), 1));
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 7, 7);
    const qreal cx = size.width() / 2.0;
    const qreal h = size.height();
    QPainterPath bell;
    bell.moveTo(cx - 10, h * 0.74);
    bell.cubicTo(cx - 8, h * 0.55, cx - 9, h * 0.2, cx, h * 0.2);
    bell.cubicTo(cx + 9, h * 0.2, cx + 8, h * 0.55, cx + 10, h * 0.74);
    bell.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 190, 60));
    p.drawPath(bell);
    p.drawEllipse(QPointF(cx, h * 0.8), 3, 3);
    p.drawEllipse(QPointF(cx, h * 0.16), 2, 2);
    return pm;
}

} // namespace

TPatternForm::TPatternForm(const Look &look, QWidget *parent)
    : QDialog(parent, DialogFlags())
{
    // The guard installs itself only once, so every window can call this.
    InstallAltKeyGuard();
    setWindowTitle(look.caption);
    setFixedSize(look.client);
    UseDialogFrame(this);

    RzPanel1 = new QFrame(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(QRect(QPoint(0, 0), look.client));
    // The one grey value g is used for red, green and blue at the gradient's lower end.
    const int g = look.gradientEnd;
    // The object-name selector keeps the gradient off the other QFrames inside, such as RzPanel2
    // and Panel.
    RzPanel1->setStyleSheet(QStringLiteral("QFrame#RzPanel1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                           " stop:0 rgb(250, 250, 250), stop:1 rgb(%1, %1, %1)); }")
                                .arg(g));

    AdvShapeButton1 = new QLabel(RzPanel1);
    AdvShapeButton1->setObjectName(QStringLiteral("AdvShapeButton1"));
    AdvShapeButton1->setGeometry(14, 16, 48, 39);
    AdvShapeButton1->setPixmap(BellPicture(QSize(48, 39)));

    auto *heading = new QLabel(look.heading, RzPanel1);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(PixelFont(QStringLiteral("Verdana"), look.headingPx, look.headingBold, look.headingItalic));
    // x 70 clears the 48-wide picture at x 14, and the width client-84 leaves a 14-pixel margin on
    // the right. A client 600 wide gives a heading 516 wide.
    heading->setGeometry(70, 12, look.client.width() - 84, look.headingPx + 8);

    auto *line = new QLabel(look.line, RzPanel1);
    line->setObjectName(QStringLiteral("subheading"));
    line->setFont(PixelFont(QStringLiteral("Verdana"), look.linePx, false, look.lineItalic));
    // Placed just below the heading. With the default headingPx 19 and linePx 13, it starts at y
    // 41 and is 19 high.
    line->setGeometry(70, 16 + look.headingPx + 6, look.client.width() - 84, look.linePx + 6);
}

QPushButton *TPatternForm::makeButton(QWidget *parent, const QString &name, const QString &caption, QRect geometry,
                                      int px)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setFont(PixelFont(QStringLiteral("Verdana"), px));
    // Enter in an entry field belongs to the field, never to a button.
    b->setAutoDefault(false);
    b->setDefault(false);
    // The icon is picked by the button's object name; a name not in the table gets no icon.
    static const QHash<QString, QStyle::StandardPixmap> icons = {
        {QStringLiteral("btntambah"), QStyle::SP_FileIcon},
        {QStringLiteral("btnsimpan"), QStyle::SP_DialogSaveButton},
        {QStringLiteral("btnedit"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("btnbatal"), QStyle::SP_DialogCancelButton},
        {QStringLiteral("btnhapus"), QStyle::SP_TrashIcon},
        {QStringLiteral("btnkeluar"), QStyle::SP_DialogCloseButton},
    };
    if (icons.contains(name))
        b->setIcon(style()->standardIcon(icons.value(name)));
    return b;
}

// Panel keeps a fixed height at the top and cxGrid1 has stretch 1. Any height taken from Panel,
// down to 0, goes to the list.
TPatternForm::Body TPatternForm::makeBody(QRect geometry, int openHeight, QWidget *grid)
{
    Body b{};
    b.RzPanel2 = new QFrame(RzPanel1);
    b.RzPanel2->setObjectName(QStringLiteral("RzPanel2"));
    b.RzPanel2->setGeometry(geometry);
    auto *column = new QVBoxLayout(b.RzPanel2);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    b.Panel = new QFrame(b.RzPanel2);
    b.Panel->setObjectName(QStringLiteral("Panel"));
    b.Panel->setFixedHeight(openHeight);
    column->addWidget(b.Panel);
    b.cxGrid1 = new QWidget(b.RzPanel2);
    b.cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto *gridBox = new QVBoxLayout(b.cxGrid1);
    gridBox->setContentsMargins(0, 0, 0, 0);
    // The grid is reparented here, so it can be created without a parent.
    grid->setParent(b.cxGrid1);
    gridBox->addWidget(grid);
    column->addWidget(b.cxGrid1, 1);
    return b;
}

// Tambah and Simpan get the same rectangle, as do Edit and Batal. Only one of each pair is visible
// at a time, once setButtons and the mode do their part.
TPatternForm::RowButtons TPatternForm::makeRowButtons(int y, const std::array<int, 4> &x, QSize size, int px)
{
    auto at = [&](int left) { return QRect(QPoint(left, y), size); };
    RowButtons r{};
    r.btntambah = makeButton(RzPanel1, QStringLiteral("btntambah"), QStringLiteral("&Tambah"), at(x[0]), px);
    r.btnsimpan = makeButton(RzPanel1, QStringLiteral("btnsimpan"), QStringLiteral("&Simpan"), at(x[0]), px);
    r.btnedit = makeButton(RzPanel1, QStringLiteral("btnedit"), QStringLiteral("&Edit"), at(x[1]), px);
    r.btnbatal = makeButton(RzPanel1, QStringLiteral("btnbatal"), QStringLiteral("&Batal"), at(x[1]), px);
    r.btnhapus = makeButton(RzPanel1, QStringLiteral("btnhapus"), QStringLiteral("&Hapus"), at(x[2]), px);
    r.btnkeluar = makeButton(RzPanel1, QStringLiteral("btnkeluar"), QStringLiteral("&Keluar"), at(x[3]), px);
    return r;
}

void TPatternForm::leave()
{
    // close() runs closeEvent and reject at once, and both let the close through only while this
    // flag is set.
    m_leaving = true;
    close();
    m_leaving = false;
}

void TPatternForm::reject()
{
    // Escape and the window manager's close would leave a pending row behind;
    // only the window's own button closes it.
    if (m_leaving)
        QDialog::reject();
}

void TPatternForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only a
    // show started by the program reruns FormShow.
    if (!e->spontaneous())
        FormShow();
}

void TPatternForm::closeEvent(QCloseEvent *e)
{
    if (!m_leaving) {
        // An ignored close event leaves the window open.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
    // FormClose runs only when the close was actually accepted.
    if (e->isAccepted())
        FormClose();
}

// ---------------------------------------------------------------- TListForm

TListForm::TListForm(const Setup &setup, QWidget *parent)
    : TPatternForm(setup.look, parent), ADOQuery1(fmodul ? &fmodul->ADOConnection1 : nullptr, this),
      ADOQuery2(fmodul ? &fmodul->ADOConnection1 : nullptr, this), m_table(setup.table)
{
    // The window is deleted after it closes. Without fmodul, both queries get a null connection
    // and save reports the missing connection.
    setAttribute(Qt::WA_DeleteOnClose);
    ADOQuery1.setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2.setObjectName(QStringLiteral("ADOQuery2"));
    // The list starts out unopened; RefreshList opens it with the filter at each showing.
    ADOQuery1.setSql(QStringLiteral("select * from ") + setup.table);
    // The lkno row-number field is added to ADOQuery1 before the grid that shows it is built.
    AddRowNumberField(ADOQuery1);

    cxGrid1DBTableView1 = new TDbGrid(&ADOQuery1, setup.columns);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setFont(PixelFont(QStringLiteral("Verdana"), setup.listPx));
    const Body body = makeBody(setup.body, setup.openHeight, cxGrid1DBTableView1);
    RzPanel2 = body.RzPanel2;
    Panel = body.Panel;
    cxGrid1 = body.cxGrid1;

    const RowButtons b = makeRowButtons(setup.buttonY, setup.buttonX);
    btntambah = b.btntambah;
    btnsimpan = b.btnsimpan;
    btnedit = b.btnedit;
    btnbatal = b.btnbatal;
    btnhapus = b.btnhapus;
    btnkeluar = b.btnkeluar;

    // The list itself carries the mode here. Tambah, Edit, Hapus and Keluar show while browsing,
    // Simpan and Batal while editing.
    Pattern = new TBrowseEdit(&ADOQuery1, this);
    Pattern->setNewKode(&ADOQuery2, setup.table, setup.keyField);
    Pattern->setEditAreaHeight(Panel, setup.openHeight);
    Pattern->setButtons({btntambah, btnedit, btnhapus, btnkeluar}, {btnsimpan, btnbatal});

    connect(btntambah, &QPushButton::clicked, this, &TListForm::btntambahClick);
    connect(btnedit, &QPushButton::clicked, this, &TListForm::btneditClick);
    // A double-click on the list acts as Edit.
    connect(cxGrid1DBTableView1, &TDbGrid::dblClick, this, &TListForm::cxGrid1DBTableView1DblClick);
    connect(btnsimpan, &QPushButton::clicked, this, &TListForm::btnsimpanClick);
    connect(btnbatal, &QPushButton::clicked, this, &TListForm::btnbatalClick);
    connect(btnhapus, &QPushButton::clicked, this, &TListForm::btnhapusClick);
    connect(btnkeluar, &QPushButton::clicked, this, &TListForm::btnkeluarClick);
}

void TListForm::RefreshList()
{
    // The filter names the field kode whatever setup.keyField says.
    OpenQuery(ADOQuery1, QStringLiteral("select * from ") + m_table + QStringLiteral(" where kode<>0"));
}

void TListForm::FormShow()
{
    // An error while opening the list goes to the failure box instead of out of the show event.
    Pattern->guarded([this] { RefreshList(); });
}

void TListForm::btntambahClick() { Pattern->add(); }
void TListForm::btneditClick() { Pattern->edit(); }
void TListForm::cxGrid1DBTableView1DblClick() { btneditClick(); }
void TListForm::btnsimpanClick() { Pattern->save(); }
void TListForm::btnbatalClick() { Pattern->cancel(); }
void TListForm::btnhapusClick() { Pattern->remove(); }
void TListForm::btnkeluarClick() { leave(); }

// ---------------------------------------------------------------- TBrowseEdit

TBrowseEdit::TBrowseEdit(Query *list, QObject *parent) : QObject(parent), m_list(list), m_holder(nullptr)
{
    // The default failure handler shows the error's text in the standard error box.
    m_failure = [](const AppError &e) { ShowError(e.text()); };
    setModeHolder(list);
}

void TBrowseEdit::setModeHolder(Query *holder)
{
    // Only the current holder's stateChanged drives the layout. The holder is read without a null
    // check in isBrowsing and add, so it must be a real query.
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
    QPointer<QWidget> a(area);
    // A destroyed panel is skipped. Browsing gives height 0, editing gives openHeight.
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
    // The buttons are kept as QPointer, so a deleted one turns null and applyLayout skips it.
    for (QWidget *w : browse)
        m_browseButtons << w;
    for (QWidget *w : edit)
        m_editButtons << w;
}

void TBrowseEdit::setFields(QVector<Field> fields)
{
    // The filter is removed from the old fields first, so a field left out of the new list no
    // longer reacts to Enter.
    for (const Field &f : std::as_const(m_fields))
        if (f.widget)
            f.widget->removeEventFilter(this);
    m_fields = std::move(fields);
    for (const Field &f : std::as_const(m_fields)) {
        f.widget->installEventFilter(this);
        if (auto *db = qobject_cast<TDbEdit *>(f.widget)) {
            // A window's autoEdited step runs inside guarded, so its failure reaches the failure
            // box.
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
    // m_design drops to false at the first state change and never returns to true.
    m_design = false;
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
    // The other set is hidden first, except widgets also in the shown set. While editing with the
    // list window's sets, Tambah, Edit, Hapus and Keluar are hidden and Simpan and Batal are
    // shown.
    for (const auto &w : other)
        if (w && !shown.contains(w))
            w->setVisible(false);
    for (const auto &w : shown)
        if (w)
            w->setVisible(true);
}

void TBrowseEdit::guarded(const std::function<void()> &fn)
{
    // Only AppError is caught; any other exception leaves guarded unchanged.
    try {
        fn();
    } catch (const AppError &e) {
        m_failure(e);
    }
}

void TBrowseEdit::add()
{
    guarded([this] {
        // AddMode is set before the append, so the state reaction and steps.add already see it.
        AddMode = true;
        // Skipped when the holder is the list, so one query is never appended twice.
        if (m_holder != m_list)
            m_holder->append();
        m_list->append();
        if (steps.add)
            steps.add();
        // The focus moves only after steps.add, which may fill or change the fields.
        if (!m_fields.isEmpty())
            m_fields.first().widget->setFocus();
    });
}

void TBrowseEdit::edit()
{
    guarded([this] {
        // Cleared first, the same way add sets it before its append.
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
    // Every descendant of the window is searched, nested ones too; the first editor that refuses
    // stops the search. A non-widget parent has nothing to commit.
    const QWidget *window = qobject_cast<QWidget *>(parent());
    if (!window)
        return true;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        auto *e = dynamic_cast<TCommitEditor *>(w);
        if (e && !e->commitEdit())
            return false;
    }
    return true;
}

bool TBrowseEdit::checkFields()
{
    for (const Field &f : std::as_const(m_fields)) {
        // With trimmed, a text of only blanks counts as empty; without it, "  " passes.
        const QString text = f.trimmed ? Trim(FieldText(f.widget)) : FieldText(f.widget);
        if (text.isEmpty()) {
            // Only the first empty field in Enter order is reported; it gets the focus and the
            // save stops.
            MessageDlg(f.warning, m_warningType, mbOK);
            f.widget->setFocus();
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
            Connection *conn = m_list->connection();
            if (!conn)
                throw DbError(QStringLiteral("Missing Connection or ConnectionString"));
            WriteTransaction tx(*conn);
            // Order within the transaction: new key, then steps.fill with newRow, then post. An
            // edited row keeps its key.
            if (newRow && m_keyQuery)
                m_list->setValue(m_keyField, NewKode(*m_keyQuery, m_table));
            if (steps.fill)
                steps.fill(newRow);
            m_list->post();
            tx.commit();
        }
        if (steps.saved)
            steps.saved();
        // The holder is cancelled only after the list is stored and steps.saved has run.
        if (m_holder != m_list)
            m_holder->cancel();
    });
}

void TBrowseEdit::cancel()
{
    guarded([this] {
        // The list is cancelled before steps.cancelled and the holder, in the same order as save.
        m_list->cancel();
        if (steps.cancelled)
            steps.cancelled();
        if (m_holder != m_list)
            m_holder->cancel();
    });
}

void TBrowseEdit::remove()
{
    // Only an answer of mrNo stops the delete. A steps.remove replaces deleting the list's current
    // row entirely.
    if (MessageDlg(m_confirmText, MsgType::Confirmation, mbYes | mbNo) == mrNo)
        return;
    guarded([this] {
        if (steps.remove)
            steps.remove();
        else
            m_list->remove();
    });
}

bool TBrowseEdit::eventFilter(QObject *o, QEvent *e)
{
    // Enter in field i moves the focus to field i+1, and Enter in the last field runs lastEnter or
    // save. With three fields, Enter in the second goes to the third and Enter in the third saves.
    // A widget not in the list is left alone.
    if (m_enterKeys && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            for (int i = 0; i < m_fields.size(); ++i) {
                if (m_fields.at(i).widget != o)
                    continue;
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

// ---------------------------------------------------------------- TLookupCombo

TLookupCombo::TLookupCombo(Query *source, const QString &listField, const QString &keyField, QWidget *parent)
    : QComboBox(parent), m_source(source), m_listField(listField), m_keyField(keyField)
{
    setEditable(false);
    // Each reload rebuilds the items from the source's rows and keeps the shown item by m_key.
    connect(source, &Query::reset, this, &TLookupCombo::reload);
    // An opened list tells of its rows before it counts as open.
    connect(source, &Query::stateChanged, this, &TLookupCombo::reload);
    // Every index change, the user's or the program's, goes through picked unless a reload is
    // under way.
    connect(this, &QComboBox::currentIndexChanged, this, &TLookupCombo::picked);
    // Fills at once in case the source is already open.
    reload();
}

void TLookupCombo::reload()
{
    // clear, addItem and setCurrentIndex all emit currentIndexChanged. With m_loading set, picked
    // ignores them, so neither m_key nor the source's current row moves during a reload.
    m_loading = true;
    clear();
    int shown = -1;
    if (m_source && m_source->isActive()) {
        for (int r = 0; r < m_source->rowCount(); ++r) {
            const QVariant k = m_source->valueAt(r, m_keyField);
            // One item per row, in row order, so an item's index equals its row; picked relies on
            // this.
            addItem(m_source->valueAt(r, m_listField).toString(), k);
            // The first row with the kept key is shown; a null m_key matches none.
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
    // A null key shows nothing and clears m_key through picked.
    if (!key.isNull())
        for (int i = 0; i < count() && shown < 0; ++i)
            if (itemData(i) == key)
                shown = i;
    setCurrentIndex(shown);
    // No signal is emitted when the index stays the same, so picked is called here directly; when
    // the index did change, it runs twice with the same index.
    picked(shown);
}

void TLookupCombo::selectFirst()
{
    // On an empty list the index is -1, which shows nothing and clears m_key.
    setCurrentIndex(count() > 0 ? 0 : -1);
    picked(currentIndex());
}

void TLookupCombo::picked(int index)
{
    if (m_loading)
        return;
    // The source row is set to the item's index, which reload made equal to its row. Whether the
    // query accepts the move is not checked.
    m_key = index >= 0 ? itemData(index) : QVariant();
    if (index >= 0 && m_source && m_source->isActive())
        m_source->setCurrentRow(index);
}
