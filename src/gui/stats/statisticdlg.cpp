/*
 * Shows the statistics of one file. A worker thread counts the file while a progress pane polls
 * it; a second worker then writes an HTML report, and when it is done the pane is replaced by tabs
 * for the report, the word and symbol tables, and the charts. Control comes back to the GUI thread
 * through queued calls: the count posts OnCounted, which starts the first report job, and each job
 * posts OnReportJobDone. That call swaps in a changed copy of the statistics, reloads the word
 * table and starts the next queued report command. The table models and the report view read the
 * one CStatistics, so each command works on a copy. Build and WaitUntilBuilt walk the same path
 * synchronously, by joining and then waiting for reportDone.
 */
#include "gui/stats/statisticdlg.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

#include "base/app/basedapp.h"
#include "base/fileutil/fileutil.h"
#include "base/io/linebuffer.h"
#include "base/io/targetwriter.h"
#include "base/run/runbudget.h"
#include "gui/common/modaldialog.h"
#include "gui/common/qtports.h"
#include "gui/common/runwindow.h"
#include "gui/stats/statdlg.h"

// The window built last; OnAnchorClicked sends report links to it, and the destructor clears it
// only while it still points at that window.
CStatiscticDlg* g_pStatDlg = nullptr;

using Kind = CStatsTableModel::Kind;

// The widgets of one table tab. They stay null until BuildTablePage creates them as Qt children,
// so their parents own them; the typing timer is a member and lives as long as this struct.
struct CStatiscticDlg::TablePage {
    QWidget* widget = nullptr;
    QLineEdit* filter = nullptr;
    QComboBox* match = nullptr;
    QLabel* rows = nullptr;
    QTableView* table = nullptr;
    CStatsTableModel* model = nullptr;
    QTimer typing;  // the filter follows the typing once it pauses
};

namespace {

// The page of a report, parsed aside: parsing thousands of rows takes longer than the GUI
// thread may be kept from its events.
std::unique_ptr<QTextDocument> ParsePage(const std::string& html) {
    // Runs on the report worker; setHtml is the slow part that this keeps off the GUI thread.
    auto document = std::make_unique<QTextDocument>();
    document->setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    // moveToThread has to be called on the thread that made the document, which is the worker's;
    // once moved, the GUI thread can give it a parent and delete it.
    document->moveToThread(QApplication::instance()->thread());
    return document;
}

// Only two kinds are told apart: anything that is not Words is called "symbol". The save dialog's
// title uses it.
const char* KindName(Kind kind) {
    return kind == Kind::Words ? "word" : "symbol";
}

}  // namespace

// The statistics are created from the file name but not yet counted; Start begins the count. The
// filter dialog and the run control are handed over as raw pointers, and the destructor resets
// m_stats explicitly.
CStatiscticDlg::CStatiscticDlg(const QString& fileName, QWidget* parent)
    : QDialog(parent),
      m_stats(std::make_unique<CStatistics>(FromQt(fileName))),
      m_filterDialog(std::make_unique<CQtFilterDialog>(this)),
      m_words(std::make_unique<TablePage>()),
      m_symbols(std::make_unique<TablePage>()) {
    g_pStatDlg = this;
    setObjectName(QStringLiteral("CStatiscticDlg"));
    setWindowTitle(QStringLiteral("Statistic"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    m_stats->SetFilterDialog(m_filterDialog.get());
    m_stats->SetRunControl(&m_control);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);

    m_progressPane = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(m_progressPane);
    m_phase = new QLabel(QStringLiteral("Reading"), m_progressPane);
    m_progress = new QProgressBar(m_progressPane);
    m_progress->setObjectName(QStringLiteral("progress"));
    // A 0..0 range gives a busy bar until ShowProgress learns a total.
    m_progress->setRange(0, 0);
    auto* note = new QLabel(QStringLiteral("Closing the window stops the count."), m_progressPane);
    note->setEnabled(false);
    progressLayout->addStretch();
    progressLayout->addWidget(new QLabel(fileName, m_progressPane));
    progressLayout->addWidget(m_phase);
    progressLayout->addWidget(m_progress);
    progressLayout->addWidget(note);
    progressLayout->addStretch();
    layout->addWidget(m_progressPane);

    // The GUI thread reads the run control every 100 ms; the counting thread never touches a
    // widget.
    m_refresh.setInterval(100);
    connect(&m_refresh, &QTimer::timeout, this, &CStatiscticDlg::ShowProgress);
    runwindow::AddCloseKeys(*this);
    resize(720, 640);
    runwindow::FitOnScreen(*this);
}

CStatiscticDlg::~CStatiscticDlg() {
    // Asks a running count to stop and waits for it. The report worker has no stop request, so the
    // next line waits for it to finish its work.
    StopWorker();
    if (m_reportWorker.joinable()) {
        m_reportWorker.join();  // it reads the statistics
    }
    if (g_pStatDlg == this) {
        g_pStatDlg = nullptr;
    }
    // The window's models read the statistics: they go first, then everything the count held.
    delete m_tabs;
    m_tabs = nullptr;
    m_stats.reset();
    FreeFileLines();
    ReturnFreedMemory();
}

void CStatiscticDlg::SetReportPath(const QString& path) {
    m_stats->SetReportPath(FromQt(path));
}

// A stop is asked only while the count thread can still be joined; the join returns once the
// thread's lambda has ended, whether BuildStatistics returned or threw CRunStopped.
void CStatiscticDlg::StopWorker() {
    if (m_worker.joinable()) {
        m_control.RequestStop();
        m_worker.join();
    }
}

// Runs once per window; any later call returns at once.
void CStatiscticDlg::Start() {
    if (m_started) {
        return;
    }
    m_started = true;
    m_refresh.start();
    // The thread only sets flags and posts OnCounted; the widgets are changed there, on the GUI
    // thread. A stopped count leaves m_built false, because the assignment comes after the try.
    m_worker = std::thread([this] {
        bool built = false;
        try {
            built = m_stats->BuildStatistics();
        } catch (const CRunStopped&) {
            m_stopped = true;
        }
        m_built = built;
        m_counted = true;
        QMetaObject::invokeMethod(this, &CStatiscticDlg::OnCounted, Qt::QueuedConnection);
    });
}

// Joins the count and calls OnCounted directly instead of waiting for the queued call; that call
// later finds the timer stopped and returns. Next it waits out every report job. The result is
// whether the tabs were shown, which is false after a stop, a failed count or a failed first
// report.
bool CStatiscticDlg::WaitUntilBuilt() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
    OnCounted();
    WaitForReport();
    return m_shown;
}

bool CStatiscticDlg::Build() {
    Start();
    return WaitUntilBuilt();
}

// The bar has 1000 steps. For example, 250 done of 1000 gives 250, and 1200 done of 1000 is capped
// at 1000. The product is formed in uint64_t, so large counts do not overflow an int.
void CStatiscticDlg::ShowProgress() {
    const CRunControl::Progress progress = m_control.Read();
    m_phase->setText(QString::fromLatin1(CRunControl::PhaseName(progress.phase)));
    if (progress.total == 0) {
        m_progress->setRange(0, 0);
        return;
    }
    m_progress->setRange(0, 1000);
    // total is nonzero here, so the division is defined.
    m_progress->setValue(static_cast<int>(std::min<uint64_t>(progress.done, progress.total) * 1000 /
                                          progress.total));
}

void CStatiscticDlg::OnCounted() {
    // The timer runs only from Start until the first pass through here, or until reject stops it.
    // Both the direct call and the queued call reach this point, and only the first one goes on.
    if (!m_counted || m_shown || !m_refresh.isActive()) {
        return;  // shown already, or this is the queued call after a wait did it
    }
    m_refresh.stop();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    // A stopped count shows nothing; the window stays as the close left it.
    if (m_stopped) {
        return;
    }
    if (!m_built) {
        CBasedApp::InfoMessage(m_stats->GetBuildError());
        // QDialog::reject is called, not the override: the count has ended, so there is nothing
        // left to stop.
        QDialog::reject();
        return;
    }
    // The report is written aside; the tabs follow once it is there.
    m_phase->setText(QStringLiteral("Writing the report"));
    m_progress->setRange(0, 0);
    // An empty job has no command and does not go to the browser. It writes the normal report path
    // and, because m_shown is still false, also prepares the table figures and the chart data.
    StartReportJob({});
}

void CStatiscticDlg::ShowTabs() {
    // Set first, so that a late OnCounted returns and the job that follows takes the "not first"
    // path.
    m_shown = true;
    delete m_progressPane;
    m_progressPane = nullptr;

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    auto* reportPage = new QWidget(m_tabs);
    auto* reportLayout = new QVBoxLayout(reportPage);
    reportLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 0);
    m_reportNote = new QLabel(reportPage);
    m_reportNote->setObjectName(QStringLiteral("reportNote"));
    m_openInBrowser = new QPushButton(QStringLiteral("Open in browser"), reportPage);
    m_openInBrowser->setObjectName(QStringLiteral("openInBrowser"));
    m_openInBrowser->setToolTip(QStringLiteral("Show the whole report in the desktop's browser"));
    connect(m_openInBrowser, &QPushButton::clicked, this, &CStatiscticDlg::OpenReportInBrowser);
    bar->addWidget(m_reportNote, 1);
    bar->addWidget(m_openInBrowser);
    reportLayout->addLayout(bar);
    m_tabs->addTab(reportPage, QStringLiteral("Report"));
    BuildTablePage(*m_words, Kind::Words);
    m_tabs->addTab(m_words->widget, QStringLiteral("Words"));
    BuildTablePage(*m_symbols, Kind::Symbols);
    m_tabs->addTab(m_symbols->widget, QStringLiteral("Symbols"));
    // The report view is not made here; View creates it the first time the report tab is shown.
    m_charts = new CStatsCharts(m_tabs);
    m_charts->setObjectName(QStringLiteral("charts"));
    m_tabs->addTab(m_charts, QStringLiteral("Charts"));
    layout()->addWidget(m_tabs);
    UpdateReportNote();

    const QFileInfo report(ToQt(m_stats->GetReportPath()));
    const bool large = report.size() > kLargeReportBytes;
    // A report file larger than kLargeReportBytes opens on the Words tab, so its view is not laid
    // out until the user asks for it.
    m_tabs->setCurrentIndex(large ? kWordsTab : kReportTab);
    resize(std::max(width(), 900), std::max(height(), 680));
    runwindow::FitOnScreen(*this);
    // Connected only after setCurrentIndex, then called once by hand, so the chosen tab is handled
    // exactly once.
    connect(m_tabs, &QTabWidget::currentChanged, this, &CStatiscticDlg::OnTabChanged);
    OnTabChanged(m_tabs->currentIndex());
}

void CStatiscticDlg::reject() {
    // Closing while the count runs stops it; the worker leaves nothing behind.
    if (m_started && !m_counted) {
        // The stopped timer makes the OnCounted the worker posts return at once. A report job that
        // is already running is not stopped here; the destructor waits for it.
        m_stopped = true;
        m_refresh.stop();
        StopWorker();
    }
    QDialog::reject();
}

void CStatiscticDlg::OnTabChanged(int index) {
    if (index == kReportTab) {
        ShowReport();
    } else if (index == kChartsTab && !m_chartsDrawn) {
        m_chartsDrawn = true;
        if (m_chartData) {
            m_charts->Show(*m_chartData);
            m_chartData.reset();
        } else {
            m_charts->Show(*m_stats);
        }
    }
}

QTextBrowser* CStatiscticDlg::View() {
    // Made lazily inside the report tab. Before the tabs exist, this returns null. Links are not
    // followed by the browser itself; only OnAnchorClicked acts on them.
    if (!m_view && m_tabs) {
        QWidget* page = m_tabs->widget(kReportTab);
        m_view = new QTextBrowser(page);
        m_view->setObjectName(QStringLiteral("report"));
        m_view->setOpenLinks(false);
        m_view->setOpenExternalLinks(false);
        connect(m_view, &QTextBrowser::anchorClicked, this, &CStatiscticDlg::OnAnchorClicked);
        page->layout()->addWidget(m_view);
    }
    // m_view is set before this call, so ShowReport does not come back into View.
    ShowReport();
    return m_view;
}

void CStatiscticDlg::BuildTablePage(TablePage& page, Kind kind) {
    const bool words = kind == Kind::Words;
    page.widget = new QWidget(m_tabs);
    auto* layout = new QVBoxLayout(page.widget);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    page.filter = new QLineEdit(page.widget);
    page.filter->setObjectName(QString::fromLatin1(words ? "wordFilter" : "symbolFilter"));
    page.filter->setPlaceholderText(words ? QStringLiteral("Filter words")
                                          : QStringLiteral("Filter symbols"));
    page.filter->setClearButtonEnabled(true);
    page.match = new QComboBox(page.widget);
    page.match->setObjectName(QString::fromLatin1(words ? "wordMatch" : "symbolMatch"));
    page.match->addItems({QStringLiteral("Contains"), QStringLiteral("Starts with"),
                          QStringLiteral("Ends with"), QStringLiteral("Regular expression")});
    page.rows = new QLabel(page.widget);
    auto* save = new QPushButton(QStringLiteral("Save as..."), page.widget);
    save->setObjectName(QString::fromLatin1(words ? "saveWords" : "saveSymbols"));
    save->setToolTip(QStringLiteral("Save the shown rows as CSV, TSV or JSON"));
    bar->addWidget(page.filter, 1);
    bar->addWidget(page.match);
    bar->addWidget(page.rows);
    bar->addWidget(save);
    layout->addLayout(bar);

    // Figures the first report job computed are moved into the model and then cleared. Without
    // them, the model works them out from m_stats itself.
    std::optional<CStatsTableModel::Figures>& figures =
        kind == Kind::Words ? m_wordFigures : m_symbolFigures;
    page.model = figures ? new CStatsTableModel(*m_stats, kind, std::move(*figures), page.widget)
                         : new CStatsTableModel(*m_stats, kind, page.widget);
    figures.reset();
    page.table = new QTableView(page.widget);
    page.table->setObjectName(QString::fromLatin1(words ? "wordsTable" : "symbolsTable"));
    page.table->setModel(page.model);
    // The list's own order until a column is chosen: enabling sorting sorts by the indicator.
    page.table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    page.table->setSortingEnabled(true);
    page.table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    page.table->horizontalHeader()->setStretchLastSection(true);
    page.table->setColumnWidth(0, 220);
    page.table->verticalHeader()->setVisible(false);
    page.table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height taken from the font, so the view does not measure each row of a
    // long list.
    page.table->verticalHeader()->setDefaultSectionSize(page.table->fontMetrics().height() + 6);
    page.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    page.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    page.table->setContextMenuPolicy(Qt::CustomContextMenu);
    page.table->setWordWrap(false);
    layout->addWidget(page.table);

    auto* copy = new QAction(QStringLiteral("Copy"), page.table);
    copy->setShortcut(QKeySequence::Copy);
    // Ctrl+C copies only while this table has the focus.
    copy->setShortcutContext(Qt::WidgetShortcut);
    page.table->addAction(copy);
    connect(copy, &QAction::triggered, this, [this, kind] { CopySelectedRows(kind); });
    connect(page.table, &QWidget::customContextMenuRequested, this,
            [this, kind](const QPoint& position) { ShowTableMenu(kind, position); });
    connect(save, &QPushButton::clicked, this, [this, kind] { OnSaveTable(kind); });

    // Each edit restarts the single-shot timer, so the filter applies 200 ms after the last
    // keystroke; a change of match mode applies at once.
    page.typing.setSingleShot(true);
    page.typing.setInterval(200);
    connect(&page.typing, &QTimer::timeout, this, [this, kind] { ApplyFilter(kind); });
    connect(page.filter, &QLineEdit::textChanged, &page.typing, qOverload<>(&QTimer::start));
    connect(page.match, &QComboBox::currentIndexChanged, this, [this, kind] { ApplyFilter(kind); });
    UpdateRowCount(kind);
}

CStatiscticDlg::TablePage& CStatiscticDlg::Page(Kind kind) const {
    return kind == Kind::Words ? *m_words : *m_symbols;
}

CStatsTableModel* CStatiscticDlg::Model(Kind kind) const {
    return Page(kind).model;
}

QTableView* CStatiscticDlg::Table(Kind kind) const {
    return Page(kind).table;
}

QLineEdit* CStatiscticDlg::FilterEdit(Kind kind) const {
    return Page(kind).filter;
}

QComboBox* CStatiscticDlg::MatchCombo(Kind kind) const {
    return Page(kind).match;
}

void CStatiscticDlg::UpdateRowCount(Kind kind) {
    TablePage& page = Page(kind);
    const auto number = [](size_t value) {
        return QString::fromStdString(FormatNumber(static_cast<int64_t>(value), true));
    };
    // Shown rows against the whole list: with every row shown, the label is just the count and the
    // noun; a filter that leaves 120 of 5000 gives "120 of 5000 words", with the numbers in
    // FormatNumber's form.
    const size_t shown = page.model->ShownRows().size();
    const size_t all = page.model->ListSize();
    const QString noun = kind == Kind::Words ? QStringLiteral("words") : QStringLiteral("symbols");
    page.rows->setText(shown == all
                           ? QStringLiteral("%1 %2").arg(number(all), noun)
                           : QStringLiteral("%1 of %2 %3").arg(number(shown), number(all), noun));
}

void CStatiscticDlg::ApplyFilter(Kind kind) {
    TablePage& page = Page(kind);
    // Stops a pending typing timer, so a change of match mode does not filter a second time when
    // that timer fires.
    page.typing.stop();
    // The combo's index is taken as the Match value, so its items have to stay in the order of
    // that enum.
    const auto match = static_cast<CStatsTableModel::Match>(page.match->currentIndex());
    const bool valid = page.model->SetFilter(page.filter->text(), match);
    // A regular expression still being typed keeps the last rows; the box says it is not one.
    page.filter->setStyleSheet(valid ? QString() : QStringLiteral("color: #c00000"));
    page.filter->setToolTip(valid ? QString() : QStringLiteral("Not a valid regular expression"));
    UpdateRowCount(kind);
}

// rows holds indexes into the statistics' lists, as the models' ShownRows give them; out receives
// the text in parts.
void CStatiscticDlg::WriteRows(Kind kind, const std::vector<size_t>& rows, TableFormat format,
                               const TextSink& out) const {
    if (kind == Kind::Words) {
        WriteWordRows(*m_stats, rows, format, out);
    } else {
        WriteSymbolRows(*m_stats, rows, format, out);
    }
}

QString CStatiscticDlg::SelectedRowsAsText(Kind kind, TableFormat format) const {
    const TablePage& page = Page(kind);
    const std::vector<uint32_t>& shown = page.model->ShownRows();
    std::vector<size_t> rows;
    QModelIndexList selected = page.table->selectionModel()->selectedRows();
    // With nothing selected, every shown row goes out in the shown order.
    if (selected.isEmpty()) {
        rows.assign(shown.begin(), shown.end());
    } else {
        // selectedRows need not come in the view's order. Sorting by view row means that selecting
        // row 7 and then row 2 writes shown[2] before shown[7].
        std::sort(selected.begin(), selected.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        for (const QModelIndex& index : selected) {
            rows.push_back(shown[static_cast<size_t>(index.row())]);
        }
    }
    std::string text;
    WriteRows(kind, rows, format, [&](std::string_view part) { text += part; });
    return ToQt(text);
}

void CStatiscticDlg::CopySelectedRows(Kind kind) {
    QGuiApplication::clipboard()->setText(SelectedRowsAsText(kind, TableFormat::Tsv));
}

bool CStatiscticDlg::SaveTable(Kind kind, const QString& path, TableFormat format) {
    // Saves every shown row, whatever is selected.
    const std::vector<uint32_t>& shown = Page(kind).model->ShownRows();
    const std::vector<size_t> rows(shown.begin(), shown.end());
    const std::string target = FromQt(path);
    CTargetWriter out;
    // If either Open or Commit fails, the user gets the target path in a message and the result is
    // false.
    if (out.Open(target)) {
        WriteRows(kind, rows, format, [&](std::string_view part) { out.Write(part); });
        if (out.Commit()) {
            return true;
        }
    }
    CBasedApp::AppMessageBox("Can't save file " + target);
    return false;
}

void CStatiscticDlg::OnSaveTable(Kind kind) {
    QFileDialog dialog(
        this, QStringLiteral("Save the %1 table").arg(QString::fromLatin1(KindName(kind))));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = {QStringLiteral("CSV (*.csv)"), QStringLiteral("TSV (*.tsv)"),
                                 QStringLiteral("JSON (*.json)")};
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    const QFileInfo source(ToQt(m_stats->GetFileName()));
    // The suggested name comes from the counted file: "notes.txt" gives "notes-words.csv" or
    // "notes-symbols.csv".
    dialog.selectFile(source.completeBaseName() + (kind == Kind::Words
                                                       ? QStringLiteral("-words.csv")
                                                       : QStringLiteral("-symbols.csv")));
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().front();
    // The name's extension decides the format; without one, the chosen filter does.
    const QString suffix = QFileInfo(path).suffix().toLower();
    TableFormat format = TableFormat::Csv;
    if (!ParseTableFormat(FromQt(suffix), format)) {
        // The chosen filter's place in the list above is taken as the TableFormat, so the list has
        // to follow that enum's order; -1, when no filter matches, is raised to 0.
        format = static_cast<TableFormat>(
            std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())));
    }
    SaveTable(kind, path, format);
}

void CStatiscticDlg::ShowTableMenu(Kind kind, const QPoint& position) {
    TablePage& page = Page(kind);
    const QModelIndex index = page.table->indexAt(position);
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copy"), this, [this, kind] { CopySelectedRows(kind); });
    // Finding is offered only in the words table, and only when the click hit a row; it emits the
    // word under the cursor, not the selection.
    if (kind == Kind::Words && index.isValid()) {
        const QString word = ToQt(page.model->TextAt(index.row()));
        menu.addAction(QStringLiteral("Find \"%1\" in the file").arg(word), this,
                       [this, word] { emit findRequested(word); });
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Save as..."), this, [this, kind] { OnSaveTable(kind); });
    menu.exec(page.table->viewport()->mapToGlobal(position));
}

void CStatiscticDlg::OnAnchorClicked(const QUrl& url) {
    const QString address = url.toString();
    // The prefix is matched without regard to case, and mid(4) removes it: "app:2" becomes the
    // command "2".
    if (!address.startsWith(QStringLiteral("app:"), Qt::CaseInsensitive)) {
        return;  // nothing else on the report is a link to follow inside the program
    }
    if (g_pStatDlg) {
        // The command goes to the window g_pStatDlg names, which is the one built last.
        g_pStatDlg->OnReportCommand(address.mid(4));
    }
}

void CStatiscticDlg::OnReportCommand(const QString& command) {
    // Commands that arrive while a job runs wait here and run in order once it finishes.
    m_commands.push_back(command);
    if (!m_reportBusy) {
        RunNextCommand();
    }
}

void CStatiscticDlg::RunNextCommand() {
    // StartReportJob sets m_reportBusy, so each pass starts at most one job; a cancelled filter
    // just moves on to the next command.
    while (!m_reportBusy && !m_commands.empty()) {
        ReportJob job;
        job.command = FromQt(m_commands.front());
        m_commands.pop_front();
        // The filter dialog is a window of its own and runs here; the filtering goes aside.
        if (job.command == "2" && !m_stats->AskFilter(job.filter)) {
            continue;  // cancelled: the report stays as it was
        }
        StartReportJob(std::move(job));
    }
}

void CStatiscticDlg::StartReportJob(ReportJob job) {
    m_reportBusy = true;
    m_job = std::move(job);
    if (m_openInBrowser) {
        // Disabled until OnReportJobDone, which is why OpenReportInBrowser can ignore a click
        // while busy.
        m_openInBrowser->setEnabled(false);
    }
    if (m_reportNote) {
        m_reportNote->setText(m_job.toBrowser ? QStringLiteral("Writing the report...")
                                              : QStringLiteral("Working..."));
    }
    // A browser job writes a separate file in the temporary folder; every other job writes the
    // window's own report path.
    const std::string path =
        FromQt(m_job.toBrowser ? BrowserReportPath() : ToQt(m_stats->GetReportPath()));
    // The lists stay as they are for the tables, which read them while this works: a command
    // changes a copy, which takes their place when it is done.
    const bool first = !m_shown;
    m_reportWorker = std::thread([this, path, first] {
        // The statistics swapped out by the previous job are freed here, on the worker, instead of
        // on the GUI thread.
        m_leftover.reset();
        std::unique_ptr<CStatistics> changed;
        if (!m_job.command.empty()) {
            // A command changes a copy; m_stats stays as it is for the tables and the view until
            // OnReportJobDone.
            changed = std::make_unique<CStatistics>(*m_stats);
            changed->ApplyReportCommand(m_job.command, m_job.filter);
        }
        CStatistics& stats = changed ? *changed : *m_stats;
        m_reportWritten = stats.WriteReportTo(path);
        if (m_reportWritten && !m_job.toBrowser) {
            // Only the first kPageRows rows go into the in-window page; the browser job parses
            // nothing.
            m_jobPage = ParsePage(stats.ReportPreview(kPageRows));
        }
        // The word figures are rebuilt when a command changed the lists, and on the first job. The
        // symbol figures and the chart data are made only on the first job.
        if (changed || first) {
            m_wordFigures = CStatsTableModel::FiguresOf(stats, Kind::Words);
        }
        if (first) {
            m_symbolFigures = CStatsTableModel::FiguresOf(stats, Kind::Symbols);
            m_chartData = ChartDataOf(stats.GetWords());
        }
        // The results wait in members; OnReportJobDone reads them only after its join.
        m_changed = std::move(changed);
        QMetaObject::invokeMethod(this, &CStatiscticDlg::OnReportJobDone, Qt::QueuedConnection);
    });
}

void CStatiscticDlg::OnReportJobDone() {
    // Guards against the queued call that arrives after a wait has already handled the job.
    if (!m_reportBusy) {
        return;  // this is the queued call after a wait did it
    }
    m_reportWorker.join();
    m_reportBusy = false;
    if (m_jobPage) {
        m_page = std::move(m_jobPage);
    }
    if (m_openInBrowser) {
        m_openInBrowser->setEnabled(true);
    }
    const bool first = !m_shown;
    if (m_changed) {
        // The old lists are freed aside, with the next work or the window.
        std::swap(*m_stats, *m_changed);
        m_leftover = std::move(m_changed);
        // The shown words changed order or filter; the table follows.
        m_words->model->Reload(std::move(*m_wordFigures));
        m_wordFigures.reset();
        ApplyFilter(Kind::Words);
    }
    // On the first job, a failed write closes the window, since there is nothing to show; later
    // failures keep the report shown before.
    if (!m_reportWritten) {
        const std::string path =
            m_job.toBrowser ? FromQt(BrowserReportPath()) : m_stats->GetReportPath();
        CBasedApp::AppMessageBox("Can't save file " + path);
        if (first) {
            m_commands.clear();
            QDialog::reject();  // nothing to show
            emit reportDone();
            return;
        }
    } else if (m_job.toBrowser) {
        g_pApp->Launcher().Open(FromQt(BrowserReportPath()), {});
    }
    if (first) {
        ShowTabs();
    } else {
        UpdateReportNote();
        ShowReport();
    }
    // reportDone is emitted only when no further job was started, so WaitForReport ends only once
    // the queue is empty.
    RunNextCommand();
    if (!m_reportBusy) {
        emit reportDone();
    }
}

void CStatiscticDlg::WaitForReport() {
    // A local event loop per job lets the queued OnReportJobDone run; the loop goes round again
    // while a queued command keeps the window busy.
    while (m_reportBusy) {
        QEventLoop loop;
        connect(this, &CStatiscticDlg::reportDone, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void CStatiscticDlg::OpenReportInBrowser() {
    if (m_reportBusy) {
        return;  // the button is off meanwhile
    }
    ReportJob job;
    job.toBrowser = true;
    StartReportJob(std::move(job));
}

QString CStatiscticDlg::BrowserReportPath() const {
    // "data.txt" gives "data-report.html" after the program's temporary folder.
    const QFileInfo source(ToQt(m_stats->GetFileName()));
    return ToQt(g_pApp->GetTempFolder()) + source.completeBaseName() +
           QStringLiteral("-report.html");
}

void CStatiscticDlg::UpdateReportNote() {
    if (!m_reportNote) {
        return;
    }
    const auto number = [](size_t value) {
        return QString::fromStdString(FormatNumber(static_cast<int64_t>(value), true));
    };
    QStringList cut;
    const size_t words = m_stats->GetShownWords().size();
    const size_t symbols = m_stats->GetSymbols().size();
    // Only the lists longer than kPageRows are named; with both, the two parts are joined by
    // "and".
    if (words > kPageRows) {
        cut << QStringLiteral("the first %1 of %2 words").arg(number(kPageRows), number(words));
    }
    if (symbols > kPageRows) {
        cut << QStringLiteral("the first %1 of %2 symbols").arg(number(kPageRows), number(symbols));
    }
    if (cut.isEmpty()) {
        m_reportNote->setText(QStringLiteral("The whole report"));
        return;
    }
    QString text = QStringLiteral("Shown here: %1; \"Open in browser\" shows all of them")
                       .arg(cut.join(QStringLiteral(" and ")));
    m_reportNote->setText(text);
}

void CStatiscticDlg::ShowReport() {
    // With no view yet, one is made only while the report tab is current; otherwise the page waits
    // in m_page.
    if (!m_view) {
        if (m_tabs && m_tabs->currentIndex() == kReportTab) {
            View();  // lays out the view, which shows the report
        }
        return;
    }
    // m_page is filled only when a job parses a new page, and releasing it below empties it, so
    // repeated calls leave the view alone.
    if (!m_page) {
        return;  // the view shows the report as it is
    }
    // The view deletes its first, built-in document itself; later ones are ours.
    QTextDocument* old = m_view->document();
    const bool oldIsOurs = old && old->parent() == m_view;
    QTextDocument* document = m_page.release();
    document->setParent(m_view);
    m_view->setDocument(document);
    if (oldIsOurs) {
        // deleteLater frees the old page once control returns to the event loop, after the view
        // has switched to the new one.
        old->deleteLater();
    }
}
