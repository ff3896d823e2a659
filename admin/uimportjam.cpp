#include "uimportjam.h"
#include "forminstance.h"
#include "apppaths.h"
#include "messages.h"
#include "querymodel.h"
#include "umodul.h"
#include "windowframe.h"
#include "workbookprocess.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

Tfimportjam *fimportjam = nullptr;

const QString Tfimportjam::ExcelFolder = QStringLiteral("DBExcel");
const QString Tfimportjam::ExcelFilter = QStringLiteral("Excel Files (*.xls)");
const QString Tfimportjam::ProgressTitle = QStringLiteral("Importing...");
const QString Tfimportjam::DoneText = QStringLiteral("Proses Data Selesai ! ");

namespace {

const QString kSelectImport = QStringLiteral("select * from timport");
const QString kSelectSetjam = QStringLiteral("select * from tsetjam");

class BusyGuard
{
public:
    explicit BusyGuard(bool &busy) : m_busy(busy) { m_busy = true; }
    ~BusyGuard() { m_busy = false; }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    bool &m_busy;
};

class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The widest the file name in the "Importing..." window may be drawn; a
// longer one loses its middle, so the window stays well inside a screen.
constexpr int kProgressLabelWidth = 420;

// Sets up the "Importing..." window as a dialog of fixed size like the
// others (it may only be moved), sized once for its file name, bar and
// button, before it first shows: the window manager reads the size limits
// when it takes the window.
void SetUpProgress(QProgressDialog &progress, const QString &fileName)
{
    progress.setObjectName(QStringLiteral("progressImporting"));
    progress.setWindowTitle(Tfimportjam::ProgressTitle);
    progress.setLabelText(progress.fontMetrics().elidedText(fileName, Qt::ElideMiddle, kProgressLabelWidth));
    progress.setCancelButtonText(QStringLiteral("Cancel"));
    progress.setFixedSize(progress.sizeHint());
    UseDialogFrame(&progress);
    // Escape cancels through the window's shortcut only when the shortcut
    // map takes the key; otherwise it reaches the dialog, which would merely
    // hide while the reading went on. Either way it ends the reading.
    QObject::connect(&progress, &QDialog::rejected, &progress, &QProgressDialog::cancel);
}

} // namespace

Tfimportjam::Tfimportjam(QWidget *parent)
    : QDialog(parent, DialogFlags()),
      ADOQuery1(ModuleConnection(), this), adosetjam(ModuleConnection(), this),
      adokategori(ModuleConnection(), this), adohari(ModuleConnection(), this),
      adojam(ModuleConnection(), this), adocleardata(ModuleConnection(), this),
      m_rowPause([] { QThread::msleep(RowPauseMs); })
{
    setObjectName(QStringLiteral("fimportjam"));
    setWindowTitle(QStringLiteral("Import Jam"));
    setFixedSize(526, 467);
    UseDialogFrame(this);
    ADOQuery1.setObjectName(QStringLiteral("ADOQuery1"));
    adosetjam.setObjectName(QStringLiteral("adosetjam"));
    adokategori.setObjectName(QStringLiteral("adokategori"));
    adohari.setObjectName(QStringLiteral("adohari"));
    adojam.setObjectName(QStringLiteral("adojam"));
    adocleardata.setObjectName(QStringLiteral("adocleardata"));

    auto *title = new QLabel(QStringLiteral("Import Jam"), this);
    title->setObjectName(QStringLiteral("lbljudul"));
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title->setFont(big);
    auto *subtitle = new QLabel(QStringLiteral("Untuk Mengambil Data Setting Jam Dari File Excel"), this);
    subtitle->setObjectName(QStringLiteral("lblketerangan"));

    m_model = new QueryModel(&ADOQuery1,
                             {{QStringLiteral("kategori"), QStringLiteral("Kategori"), 200},
                              {QStringLiteral("hari"), QStringLiteral("Hari"), 200},
                              {QStringLiteral("jam"), QStringLiteral("Jam Ke"), 200},
                              {QStringLiteral("jambunyi"), QStringLiteral("Jam"), 200}},
                             this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    m_grid->setModel(m_model);
    m_model->applyWidths(m_grid);
    // A view of the staged rows only: nothing is edited, sorted or moved
    // here, and nothing is picked.
    SetUpReadOnlyGrid(m_grid);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setFocusPolicy(Qt::NoFocus);
    ShowRowIndicator(m_grid);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);

    m_btnsimpan = new QPushButton(QStringLiteral("Open"), this);
    m_btnsimpan->setObjectName(QStringLiteral("btnsimpan"));
    m_btnimport = new QPushButton(QStringLiteral("Transfer"), this);
    m_btnimport->setObjectName(QStringLiteral("btnimport"));
    m_btnkeluar = new QPushButton(QStringLiteral("&Keluar"), this);
    m_btnkeluar->setObjectName(QStringLiteral("btnkeluar"));
    for (QPushButton *b : {m_btnsimpan, m_btnimport, m_btnkeluar})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnsimpan);
    buttons->addWidget(m_btnimport);
    buttons->addWidget(m_btnkeluar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    connect(m_btnsimpan, &QPushButton::clicked, this, &Tfimportjam::btnsimpanClick);
    connect(m_btnimport, &QPushButton::clicked, this, &Tfimportjam::btnimportClick);
    connect(m_btnkeluar, &QPushButton::clicked, this, &Tfimportjam::btnkeluarClick);

    if (!fimportjam)
        fimportjam = this;
}

Tfimportjam::~Tfimportjam()
{
    ReleaseInstance(fimportjam, this);
}

void Tfimportjam::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tfimportjam::FormShow()
{
    try {
        // Rows staged by an earlier load and never transferred show again.
        m_sheetRows.clear();
        OpenQuery(ADOQuery1, kSelectImport);
        OpenQuery(adosetjam, kSelectSetjam);
    } catch (const AppError &e) {
        ShowError(e.text());
    }
}

void Tfimportjam::btnsimpanClick()
{
    if (m_busy)
        return;
    BusyGuard busy(m_busy);
    try {
        const QString fileName = Ui().openFileName(this, QString(), ResolveNoCase(ProgramDir(), ExcelFolder),
                                                   ExcelFilter);
        if (fileName.isEmpty())
            return;
        ExecQuery(adocleardata, QStringLiteral("delete from timport"));
        m_sheetRows.clear();
        OpenQuery(ADOQuery1, kSelectImport);
        loadWorkbook(fileName);
    } catch (const AppError &e) {
        ShowError(e.text());
    }
}

void Tfimportjam::loadWorkbook(const QString &fileName)
{
    // Reading a workbook never shows a message: a file that cannot be read
    // just ends the reading, and the rows staged until then stay.
    try {
        WaitCursor wait;
        QProgressDialog progress(this, DialogFlags());
        SetUpProgress(progress, fileName);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        progress.setAutoReset(false);
        // Busy until the reader has told how many rows the sheet has.
        progress.setRange(0, 0);
        progress.setValue(0);
        WorkbookProcess reader([&progress] {
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
        if (!reader.start(fileName))
            return;
        unsigned rows = 0;
        unsigned row = 0;
        for (;;) {
            TimetableSheetRow cells;
            const WorkbookProcess::Next next = reader.next(rows, row, cells);
            if (next == WorkbookProcess::Rows) {
                progress.setRange(0, rows >= kFirstTimetableRow ? int(rows - kFirstTimetableRow + 1) : 0);
                continue;
            }
            if (next != WorkbookProcess::Row)
                break;
            // setValue lets the Cancel button's click through.
            if (row >= kFirstTimetableRow && row <= rows)
                progress.setValue(int(row - kFirstTimetableRow));
            if (progress.wasCanceled())
                break;
            if (cells.isBlank())
                continue;
            try {
                ADOQuery1.append();
                ADOQuery1.setValue(QStringLiteral("kategori"), cells.kategori);
                ADOQuery1.setValue(QStringLiteral("hari"), cells.hari);
                ADOQuery1.setValue(QStringLiteral("jam"), cells.jam);
                ADOQuery1.setValue(QStringLiteral("jambunyi"), cells.jambunyi);
                ADOQuery1.post();
                m_sheetRows.append(int(row));
            } catch (const AppError &) {
                // A row that cannot be stored is left out; the next is read.
                ADOQuery1.cancel();
            }
        }
        progress.setValue(progress.maximum());
    } catch (...) {
    }
    if (ADOQuery1.isActive() && !ADOQuery1.isEditing())
        ADOQuery1.first();
}

void Tfimportjam::btnimportClick()
{
    if (m_busy)
        return;
    BusyGuard busy(m_busy);
    try {
        transfer();
    } catch (const AppError &e) {
        // Nothing of the failed transfer was kept: the timetable query is
        // read again so that it holds what the database holds.
        try {
            OpenQuery(adosetjam, kSelectSetjam);
        } catch (const AppError &) {
        }
        ShowError(e.text());
    }
}

void Tfimportjam::transfer()
{
    checkRingTimes();
    const QVector<ResolvedRow> rows = resolveStagedRows();
    replaceTimetable(rows);
    if (m_reloadTimetable)
        m_reloadTimetable();
    MessageDlg(DoneText, MsgType::Information, mbOK);
}

int Tfimportjam::rowName(int stagedRow) const
{
    // Rows read in this session are named by their row in the workbook,
    // where the user mends them; rows left from earlier by their place in
    // the list.
    if (m_sheetRows.size() == ADOQuery1.rowCount())
        return m_sheetRows.at(stagedRow);
    return stagedRow + 1;
}

void Tfimportjam::checkRingTimes() const
{
    // The runner cannot ring a bell without a time, and the timetable's jam
    // column holds 15 characters (a longer text would be cut into some other
    // time): the whole transfer is refused before anything changes.
    for (int r = 0; r < ADOQuery1.rowCount(); ++r) {
        const QString ring = ADOQuery1.valueAt(r, QStringLiteral("jambunyi")).toString();
        if (ring.trimmed().isEmpty())
            throw AppError(QStringLiteral("Jam Pada Baris %1 Kosong").arg(rowName(r)));
        if (ring.size() > MaxRingTimeLength)
            throw AppError(QStringLiteral("Jam Pada Baris %1 Lebih Dari %2 Karakter : '%3'")
                               .arg(rowName(r))
                               .arg(MaxRingTimeLength)
                               .arg(ring));
    }
}

int Tfimportjam::keyOf(Query &lookup, const QString &sql, const QVariant &name, const QString &keyField)
{
    OpenQuery(lookup, sql, {name});
    return lookup.isEmpty() ? 0 : lookup.valueAt(0, keyField).toInt();
}

QVector<Tfimportjam::ResolvedRow> Tfimportjam::resolveStagedRows()
{
    const int n = ADOQuery1.recordCount();
    m_progress->setValue(0);
    // A range of 0..0 would turn the bar into a busy indicator.
    m_progress->setMaximum(qMax(n, 1));
    QVector<ResolvedRow> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        m_rowPause();
        m_progress->setValue(i);
        ResolvedRow row;
        row.kodekategori = keyOf(adokategori, QStringLiteral("select * from tmkategori where kategori=?"),
                                 ADOQuery1.valueAt(i, QStringLiteral("kategori")), QStringLiteral("Kode"));
        row.kodehari = keyOf(adohari, QStringLiteral("select * from tmhari where hari=?"),
                             ADOQuery1.valueAt(i, QStringLiteral("hari")), QStringLiteral("Kode"));
        row.kodejam = keyOf(adojam, QStringLiteral("select * from tmjam where jamke=?"),
                            ADOQuery1.valueAt(i, QStringLiteral("jam")), QStringLiteral("kode"));
        row.jam = ADOQuery1.valueAt(i, QStringLiteral("jambunyi"));
        rows.append(row);
        QApplication::processEvents();
    }
    return rows;
}

void Tfimportjam::replaceTimetable(const QVector<ResolvedRow> &rows)
{
    // One short write: the runner and other programs see the old timetable
    // or the new one, never a part of it. What the table holds is read again
    // inside it, so rows another program wrote since the window was shown
    // go as well, and keys 1 to n cannot meet an old key.
    WriteTransaction tx(ConnectionOf(adosetjam));
    OpenQuery(adosetjam, kSelectSetjam);
    if (adosetjam.recordCount() > 0) {
        ExecQuery(adocleardata, QStringLiteral("delete from tsetjam"));
        OpenQuery(adosetjam, kSelectSetjam);
    }
    for (int i = 0; i < rows.size(); ++i) {
        const ResolvedRow &row = rows.at(i);
        adosetjam.append();
        adosetjam.setValue(QStringLiteral("kode"), i + 1);
        adosetjam.setValue(QStringLiteral("kodekategori"), row.kodekategori);
        adosetjam.setValue(QStringLiteral("kodehari"), row.kodehari);
        adosetjam.setValue(QStringLiteral("kodejam"), row.kodejam);
        adosetjam.setValue(QStringLiteral("jam"), row.jam);
        adosetjam.post();
    }
    ExecQuery(adocleardata, QStringLiteral("delete from timport"));
    tx.commit();
}

void Tfimportjam::btnkeluarClick()
{
    if (m_busy)
        return;
    hide();
}

void Tfimportjam::keyPressEvent(QKeyEvent *event)
{
    // Only "Keluar" closes the window; Escape in the progress window of a
    // load still stops the reading, since that window has the keys then.
    if (!SwallowEscape(event))
        QDialog::keyPressEvent(event);
}

void Tfimportjam::reject()
{
    // A close that reaches the dialog never hides it in the middle of a load
    // or a transfer.
    if (m_busy)
        return;
    QDialog::reject();
}

void Tfimportjam::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
