#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/run/runcontrol.h"
#include "base/stats/statistics.h"
#include "base/stats/statstable.h"
#include "gui/stats/statscharts.h"
#include "gui/stats/statstablemodel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QTextDocument;
class QUrl;
class CQtFilterDialog;

// The statistics window of one file. It opens at once and counts on a worker thread, with a bar
// of the progress; closing it stops the count. Then it shows the tabs:
// - "Report": the report Stat.html, whose "app:" links are not followed but come back as
//   commands that order or filter the word list. The page shows the report's first rows (the
//   whole report of a large text would take a minute and gigabytes to lay out) and how many
//   more there are; the links work on the whole list, and "Open in browser" shows all of it.
//   Ordering, filtering and writing the report happen on a worker thread on a copy of the
//   lists, which replaces them when done: the window answers all the while. A large report is
//   laid out only when its tab is first chosen, and the window opens on "Words" instead.
// - "Words" and "Symbols": sortable tables with a filter, copy of the selected rows and saving
//   as CSV, TSV or JSON; a word's context menu can start "Find" for it on the same file.
// - "Charts": the most frequent words, the word lengths, and rank against frequency.
class CStatiscticDlg final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CStatiscticDlg)

public:
    enum Tab { kReportTab, kWordsTab, kSymbolsTab, kChartsTab };
    // A report larger than this opens on the Words tab.
    static constexpr qint64 kLargeReportBytes = 2 * 1024 * 1024;
    // The page shows at most this many symbols and as many words; a page of this size is laid
    // out in well under a tenth of a second.
    static constexpr size_t kPageRows = 500;

    CStatiscticDlg(const QString& fileName, QWidget* parent = nullptr);
    ~CStatiscticDlg() override;

    // Begins counting the file on a worker thread; the window shows how far it got. When the
    // count ends, the report is written and the tabs are shown; when there is nothing to show
    // (no lines, unreadable, the report not written) the user is told why and the window closes.
    void Start();
    // Waits for the count that Start began and shows its result, as its end would. True when
    // the window has something to show.
    bool WaitUntilBuilt();
    // Start and WaitUntilBuilt.
    bool Build();
    bool IsBuilt() const { return m_shown; }

    // Runs a report command as a click on "app:<command>" does: the filter dialog at once, the
    // rest aside; a command given while one is at work waits for it.
    void OnReportCommand(const QString& command);
    // Waits until the report's work aside (the commands given, the report written) is done and
    // shown, as its end would.
    void WaitForReport();
    bool IsReportBusy() const { return m_reportBusy; }
    // Writes the whole report to the program's Temp folder, aside, and opens it with the
    // desktop's browser.
    void OpenReportInBrowser();
    // Where OpenReportInBrowser writes.
    QString BrowserReportPath() const;

    CStatistics& Statistics() { return *m_stats; }
    // Where the report is written; the program folder's Stat.html unless set before Start().
    void SetReportPath(const QString& path);

    // The report's view, laid out when first needed; null before the count has ended.
    QTextBrowser* View();
    QTabWidget* Tabs() const { return m_tabs; }
    CStatsTableModel* Model(CStatsTableModel::Kind kind) const;
    QTableView* Table(CStatsTableModel::Kind kind) const;
    QLineEdit* FilterEdit(CStatsTableModel::Kind kind) const;
    QComboBox* MatchCombo(CStatsTableModel::Kind kind) const;
    CStatsCharts* Charts() const { return m_charts; }

    // Applies what the filter box and its match kind say at once (typing waits a moment).
    void ApplyFilter(CStatsTableModel::Kind kind);
    // The selected rows (all shown rows when none is selected), as a table in `format`.
    QString SelectedRowsAsText(CStatsTableModel::Kind kind, TableFormat format) const;
    // Copies the selected rows as TSV, which spreadsheets paste as cells.
    void CopySelectedRows(CStatsTableModel::Kind kind);
    // Writes the shown rows, in the shown order, to `path` in `format`; says so when it can't.
    bool SaveTable(CStatsTableModel::Kind kind, const QString& path, TableFormat format);
    // Asks where to save the shown rows, then saves them.
    void OnSaveTable(CStatsTableModel::Kind kind);

    // Closing while the count runs stops it.
    void reject() override;

signals:
    // "Find" for this word on the statistics' file was chosen in the word table.
    void findRequested(const QString& word);
    // The report's work aside ended and its result is shown.
    void reportDone();

private:
    struct TablePage;
    // A piece of the report's work: a command on a copy of the lists (none: as they are), and
    // where the whole report goes.
    struct ReportJob {
        std::string command;
        CFilterSettings filter;
        bool toBrowser = false;
    };
    void ShowProgress();
    void OnCounted();
    void ShowTabs();
    void ShowReport();
    void StartReportJob(ReportJob job);
    void OnReportJobDone();
    void RunNextCommand();
    void UpdateReportNote();
    void OnAnchorClicked(const QUrl& url);
    void OnTabChanged(int index);
    void BuildTablePage(TablePage& page, CStatsTableModel::Kind kind);
    void ShowTableMenu(CStatsTableModel::Kind kind, const QPoint& position);
    void UpdateRowCount(CStatsTableModel::Kind kind);
    TablePage& Page(CStatsTableModel::Kind kind) const;
    // The given rows of the word or the symbol table, as a table in `format`.
    void WriteRows(CStatsTableModel::Kind kind, const std::vector<size_t>& rows, TableFormat format,
                   const TextSink& out) const;
    void StopWorker();

    std::unique_ptr<CStatistics> m_stats;
    std::unique_ptr<CQtFilterDialog> m_filterDialog;
    CRunControl m_control;
    std::thread m_worker;
    std::atomic<bool> m_counted{false};
    bool m_built = false;  // the count ended and the statistics hold something
    bool m_shown = false;  // the tabs are shown
    bool m_started = false;
    bool m_stopped = false;  // the count was asked to stop
    QString m_buildError;
    QTimer m_refresh;
    QLabel* m_phase = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_progressPane = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTextBrowser* m_view = nullptr;
    QLabel* m_reportNote = nullptr;
    QPushButton* m_openInBrowser = nullptr;
    // The report's work aside, and what it left for the GUI thread to take.
    std::thread m_reportWorker;
    bool m_reportBusy = false;
    ReportJob m_job;
    std::unique_ptr<CStatistics> m_changed;   // the lists as the command left them
    std::unique_ptr<CStatistics> m_leftover;  // the lists they replaced, freed by the next work
    // What the tables and the charts need of the lists, worked out aside.
    std::optional<CStatsTableModel::Figures> m_wordFigures;
    std::optional<CStatsTableModel::Figures> m_symbolFigures;
    std::optional<CChartData> m_chartData;
    std::unique_ptr<QTextDocument> m_jobPage;  // the worker's, taken when it is done
    std::unique_ptr<QTextDocument> m_page;     // laid out into the view when it is shown
    bool m_reportWritten = false;
    std::deque<QString> m_commands;  // given while the work was busy, in order
    std::unique_ptr<TablePage> m_words;
    std::unique_ptr<TablePage> m_symbols;
    CStatsCharts* m_charts = nullptr;
    bool m_chartsDrawn = false;
};

// The statistics window that is open, or null.
extern CStatiscticDlg* g_pStatDlg;
