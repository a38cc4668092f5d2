/*
 * The results window of a Find run. CFindResultsModel holds the hits as a flat table.
 * CFindResultsFilter sits between that table and the view and hides the rows whose line text a
 * compiled CPattern finds nothing in. CFindResultsWindow drives both: Begin empties the list,
 * Append adds batches while the run goes on, and each change refreshes the heading, title and
 * buttons through ShowCount. Typing in the filter box restarts a 250 ms timer. When it fires,
 * StartFilter compiles the expression and judges the texts of the rows already there on a worker
 * thread, and FilterJudged hands those verdicts to the filter.
 */
#include "gui/ops/findresultswindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QCloseEvent>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "base/text/pattern.h"
#include "gui/common/qtports.h"
#include "gui/common/runwindow.h"

int CFindResultsModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invisible root has rows, and a valid parent (a row) reports
    // none, so views never show a row as expandable.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CFindResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CFindResultsModel::data(const QModelIndex& index, int role) const {
    // Only the display and tool tip roles carry text, so each cell's tool tip repeats its own full
    // text.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    const FindResultRow& row = m_rows[static_cast<size_t>(index.row())];
    switch (index.column()) {
        case LineColumn:
            return row.line;
        case KindColumn:
            // RowsAsText reads this same text back through data(), so copied and saved lists say
            // "word" or "inside a word" exactly as the view does.
            return row.wholeWord ? tr("word") : tr("inside a word");
        case TextColumn:
            return row.text;
        case MessageColumn:
            return row.message;
        default:
            return {};
    }
}

QVariant CFindResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and roles other than display fall back to the base model's defaults.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
        case LineColumn:
            return tr("Line");
        case KindColumn:
            return tr("Found as");
        case TextColumn:
            return tr("Text");
        case MessageColumn:
            return tr("Message");
        default:
            return {};
    }
}

// clear() alone keeps the vector's capacity. shrink_to_fit lets the memory of a large run go as
// well, which closeEvent relies on.
void CFindResultsModel::Clear() {
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    endResetModel();
}

void CFindResultsModel::Append(std::vector<FindResultRow> rows) {
    // An empty batch returns early because beginInsertRows would otherwise be told the range
    // first..first-1.
    if (rows.empty()) {
        return;
    }
    // Example: with 3 rows present and a batch of 2, rows 3..4 are announced, and the batch's rows
    // are then moved in rather than copied.
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()),
                  std::make_move_iterator(rows.end()));
    endInsertRows();
}

// The indices are source-model rows, as ChosenRows gives them. The message column is left out, and
// each row ends with a newline, e.g. "12\tword\tfoo bar\n".
QString CFindResultsModel::RowsAsText(const std::vector<int>& rows) const {
    QString text;
    for (const int r : rows) {
        const FindResultRow& row = m_rows[static_cast<size_t>(r)];
        text += QString::number(row.line) + QLatin1Char('\t') +
                data(index(r, KindColumn), Qt::DisplayRole).toString() + QLatin1Char('\t') +
                row.text + QLatin1Char('\n');
    }
    return text;
}

// Static and touching no member, so it can run on a worker thread over its own copy of the texts.
// It returns one char per text, with index i matching source row i.
std::vector<char> CFindResultsFilter::JudgeRows(const CPattern& pattern,
                                                const std::vector<QString>& texts) {
    std::vector<char> judged(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        judged[i] = pattern.Finds(texts[i].toStdString()) ? 1 : 0;
    }
    return judged;
}

void CFindResultsFilter::SetPattern(std::shared_ptr<const CPattern> pattern,
                                    std::vector<char> judged) {
    // The pattern and its verdicts are replaced together before invalidateFilter, so the proxy
    // never re-filters with a pattern paired with another pattern's verdicts. `judged` may be
    // shorter than the model; filterAcceptsRow covers the rest.
    m_pattern = std::move(pattern);
    m_judged = std::move(judged);
    invalidateFilter();
}

void CFindResultsFilter::ClearPattern() {
    m_pattern.reset();
    m_judged = {};
    invalidateFilter();
}

// There are three cases: no pattern lets every row through; a row inside m_judged takes its
// precomputed verdict; a row beyond it is matched now against its TextColumn text. Example: with
// 1,000 rows judged and rows 1000..1499 appended later, those 500 are matched here as they are
// inserted.
bool CFindResultsFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
    if (!m_pattern) {
        return true;
    }
    if (static_cast<size_t>(row) < m_judged.size()) {
        return m_judged[static_cast<size_t>(row)] != 0;
    }
    const QModelIndex text = sourceModel()->index(row, CFindResultsModel::TextColumn, parent);
    return m_pattern->Finds(sourceModel()->data(text, Qt::DisplayRole).toString().toStdString());
}

CFindResultsWindow::CFindResultsWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_model(this),
      m_filter(this),
      m_heading(new QLabel(this)),
      m_filterBox(new QLineEdit(this)),
      m_filterError(new QLabel(this)),
      m_view(new QTableView(this)),
      m_copy(new QPushButton(tr("&Copy"), this)),
      m_save(new QPushButton(tr("&Save..."), this)) {
    setObjectName(QStringLiteral("findResults"));
    setWindowTitle(tr("Find results"));
    // A list left open must not keep the program running once its main window is closed: it
    // goes with that window.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Watching the parent's events lets eventFilter close this window together with the parent.
    if (parent) {
        parent->installEventFilter(this);
    }
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_filter.setSourceModel(&m_model);
    m_filterBox->setObjectName(QStringLiteral("filter"));
    m_filterBox->setClearButtonEnabled(true);
    m_filterBox->setPlaceholderText(tr("Filter the lines by a regular expression"));
    m_filterBox->setToolTip(
        tr("Shows only the hits whose line the expression finds something in (RE2's syntax: "
           "(?i) at the start ignores case, ^ and $ are the line's ends). Empty shows all."));
    m_filterError->setObjectName(QStringLiteral("filterError"));
    m_filterError->setWordWrap(true);
    m_filterError->hide();
    // Judged once the user stops typing, not on every key.
    m_filterDelay.setSingleShot(true);
    m_filterDelay.setInterval(250);
    // The cast picks QTimer's no-argument start(), so each keystroke restarts the 250 ms
    // countdown. Only a pause of 250 ms reaches StartFilter.
    connect(m_filterBox, &QLineEdit::textChanged, &m_filterDelay,
            static_cast<void (QTimer::*)()>(&QTimer::start));
    connect(&m_filterDelay, &QTimer::timeout, this, &CFindResultsWindow::StartFilter);
    // finished arrives on the GUI thread once the future handed over in StartFilter completes.
    connect(&m_judging, &QFutureWatcher<std::vector<char>>::finished, this,
            &CFindResultsWindow::FilterJudged);
    // The view shows proxy rows, so its row numbers are not model rows; ChosenRows maps them back.
    m_view->setModel(&m_filter);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    // Rows of one height: the view need not measure 100,000 rows to lay them out.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setColumnWidth(CFindResultsModel::LineColumn, 80);
    m_view->setColumnWidth(CFindResultsModel::KindColumn, 110);
    m_view->setColumnWidth(CFindResultsModel::TextColumn, 420);
    m_copy->setObjectName(QStringLiteral("copy"));
    m_save->setObjectName(QStringLiteral("save"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_copy, QDialogButtonBox::ActionRole);
    buttons->addButton(m_save, QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    connect(m_copy, &QPushButton::clicked, this, &CFindResultsWindow::Copy);
    connect(m_save, &QPushButton::clicked, this, &CFindResultsWindow::Save);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    runwindow::AddCloseKeys(*this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_filterBox);
    layout->addWidget(m_filterError);
    layout->addWidget(m_view, 1);
    layout->addWidget(buttons);
    resize(760, 420);
}

bool CFindResultsWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only a close that the parent accepted counts; an ignored close leaves both windows open. The
    // event is always passed on.
    if (watched == parentWidget() && event->type() == QEvent::Close && event->isAccepted()) {
        close();
    }
    return QWidget::eventFilter(watched, event);
}

void CFindResultsWindow::Begin(const QString& word, const QString& source) {
    m_word = word;
    m_source = source;
    // ShowCount follows ClearRows, so the heading says 0 hits and Copy and Save are disabled until
    // rows arrive.
    ClearRows();
    ShowCount();
}

void CFindResultsWindow::Append(std::vector<FindResultRow> rows) {
    m_model.Append(std::move(rows));
    ShowCount();
}

void CFindResultsWindow::StartFilter() {
    // Stopping the timer keeps ApplyFilterNow from being followed by a second, timer-driven
    // StartFilter.
    m_filterDelay.stop();
    const std::string expression = FromQt(m_filterBox->text());
    if (expression.empty()) {
        // Dropping the pending pattern makes a judging still under way be ignored by FilterJudged
        // once it finishes.
        m_judgedPattern.reset();
        m_filterError->hide();
        m_filter.ClearPattern();
        ShowCount();
        return;
    }
    auto pattern = std::make_shared<CPattern>();
    std::string why;
    if (!pattern->Compile(expression, &why)) {
        // The list stays as the last good expression left it.
        m_filterError->setText(ToQt(why));
        m_filterError->show();
        return;
    }
    m_filterError->hide();
    // This is a snapshot of the rows present now. The lambda owns both the pattern and the texts,
    // so the worker never reads the model, which Append may be changing meanwhile.
    std::vector<QString> texts;
    texts.reserve(static_cast<size_t>(m_model.rowCount()));
    for (int row = 0; row < m_model.rowCount(); ++row) {
        texts.push_back(m_model.Row(row).text);  // shared, not copied
    }
    // This records the pattern whose verdicts m_judging will deliver; FilterJudged takes it from
    // here.
    m_judgedPattern = pattern;
    m_judging.setFuture(QtConcurrent::run([pattern, texts = std::move(texts)] {
        return CFindResultsFilter::JudgeRows(*pattern, texts);
    }));
}

void CFindResultsWindow::FilterJudged() {
    // The method returns when nothing is pending (an emptied filter box or ClearRows reset
    // m_judgedPattern) or the future was canceled, so outdated verdicts are dropped.
    if (!m_judgedPattern || m_judging.isCanceled()) {
        return;
    }
    m_filter.SetPattern(std::move(m_judgedPattern), m_judging.result());
    m_judgedPattern.reset();
    ShowCount();
}

void CFindResultsWindow::ClearRows() {
    // Resetting the pending pattern makes a judging of the old rows be discarded when it finishes.
    // ForgetJudged keeps the pattern but drops the verdicts, whose indices no longer match any
    // rows.
    m_judgedPattern.reset();
    m_model.Clear();
    if (m_filter.Filtering()) {
        m_filter.ForgetJudged();
    }
}

// StartFilter sets m_judgedPattern only when it launched a judging. The wait then blocks, and
// FilterJudged runs directly. When the watcher's finished signal arrives later, it finds
// m_judgedPattern empty and does nothing.
void CFindResultsWindow::ApplyFilterNow() {
    StartFilter();
    if (m_judgedPattern) {
        m_judging.waitForFinished();
        FilterJudged();
    }
}

void CFindResultsWindow::ShowCount() {
    const int hits = m_model.rowCount();
    // The numbers use the locale's digit grouping. Example: with 1234 hits and a filter showing
    // 56, an English locale gives "1,234 hits, 56 shown".
    QString count = hits == 1 ? tr("1 hit") : tr("%1 hits").arg(QLocale().toString(hits));
    if (m_filter.Filtering()) {
        count = tr("%1, %2 shown").arg(count, QLocale().toString(m_filter.rowCount()));
    }
    m_heading->setText(tr("\"%1\" in %2: %3").arg(m_word, m_source, count));
    // The count in the title too: it shows in the task bar while the list fills.
    setWindowTitle(tr("Find results - %1").arg(count));
    // The buttons follow the model's count, not the number of rows shown.
    m_copy->setEnabled(hits > 0);
    m_save->setEnabled(hits > 0);
}

std::vector<int> CFindResultsWindow::ChosenRows() const {
    std::vector<int> rows;
    // Selected view rows are mapped to source rows. With none selected, every row the filter shows
    // is taken. Sorting then puts the text in model order: selected view rows 5 and 2 come out as
    // their source rows in ascending order.
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows()) {
        rows.push_back(m_filter.mapToSource(index).row());
    }
    if (rows.empty()) {
        rows.resize(static_cast<size_t>(m_filter.rowCount()));
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i] = m_filter.mapToSource(m_filter.index(static_cast<int>(i), 0)).row();
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CFindResultsWindow::Copy() {
    QApplication::clipboard()->setText(m_model.RowsAsText(ChosenRows()));
}

// Returns SaveTextAs's answer, false when nothing was written.
bool CFindResultsWindow::Save() {
    return runwindow::SaveTextAs(*this, tr("Save Find Results"),
                                 FromQt(m_model.RowsAsText(ChosenRows())));
}

void CFindResultsWindow::closeEvent(QCloseEvent* event) {
    // A list of a million hits holds hundreds of megabytes: closed, the window keeps none.
    ClearRows();
    ShowCount();
    QWidget::closeEvent(event);
}
