#pragma once
#include "dbquery.h"

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QueryModel;

// "Import Jam": stages the rows of an Excel timetable workbook in timport
// ("Open") and replaces the whole timetable with them ("Transfer").
// Created hidden at start-up and shown modally from the timetable window,
// which hands in how its list is reloaded after a transfer.
class Tfimportjam : public QDialog
{
    Q_OBJECT
public:
    explicit Tfimportjam(QWidget *parent = nullptr);
    ~Tfimportjam() override;

    // Called after a transfer has replaced the timetable, before the
    // completion message: the timetable window reopens its list here. A
    // failure it throws is shown like any other failure of the transfer.
    void setTimetableReload(std::function<void()> reload) { m_reloadTimetable = std::move(reload); }

    // The pause before each staged row of a transfer (50 ms). Tests shorten
    // it or use it to act in the middle of a transfer.
    void setRowPause(std::function<void()> pause) { m_rowPause = std::move(pause); }
    static constexpr int RowPauseMs = 50;

    // True while "Open" or "Transfer" runs; presses that arrive meanwhile
    // (the transfer lets waiting clicks run between rows) are ignored.
    bool isBusy() const { return m_busy; }

    // The longest ring time the timetable's jam column holds.
    static constexpr int MaxRingTimeLength = 15;

    static const QString ExcelFolder;
    static const QString ExcelFilter;
    static const QString ProgressTitle;
    static const QString DoneText;

    Query ADOQuery1;     // the staged rows (timport), shown in the grid
    Query adosetjam;     // the timetable (tsetjam)
    Query adokategori;
    Query adohari;
    Query adojam;
    Query adocleardata;  // runs the delete statements

public slots:
    void FormShow();
    void btnsimpanClick();
    void btnimportClick();
    void btnkeluarClick();

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct ResolvedRow
    {
        int kodekategori = 0;
        int kodehari = 0;
        int kodejam = 0;
        QVariant jam;
    };

    void loadWorkbook(const QString &fileName);
    void transfer();
    void checkRingTimes() const;
    int rowName(int stagedRow) const;
    QVector<ResolvedRow> resolveStagedRows();
    void replaceTimetable(const QVector<ResolvedRow> &rows);
    int keyOf(Query &lookup, const QString &sql, const QVariant &name, const QString &keyField);

    QueryModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_btnsimpan = nullptr;
    QPushButton *m_btnimport = nullptr;
    QPushButton *m_btnkeluar = nullptr;

    std::function<void()> m_reloadTimetable;
    std::function<void()> m_rowPause;
    bool m_busy = false;
    // The workbook row of each row staged by the last "Open", for messages.
    QVector<int> m_sheetRows;
};

extern Tfimportjam *fimportjam;
