#include "gui/ops/findresultswindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QCloseEvent>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/common/qtports.h"
#include "gui/common/runwindow.h"

int CFindResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CFindResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CFindResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    const FindResultRow& row = m_rows[static_cast<size_t>(index.row())];
    switch (index.column()) {
        case LineColumn:
            return row.line;
        case KindColumn:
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

void CFindResultsModel::Clear() {
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    endResetModel();
}

void CFindResultsModel::Append(std::vector<FindResultRow> rows) {
    if (rows.empty()) {
        return;
    }
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()),
                  std::make_move_iterator(rows.end()));
    endInsertRows();
}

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

CFindResultsWindow::CFindResultsWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_model(this),
      m_heading(new QLabel(this)),
      m_view(new QTableView(this)),
      m_copy(new QPushButton(tr("&Copy"), this)),
      m_save(new QPushButton(tr("&Save..."), this)) {
    setObjectName(QStringLiteral("findResults"));
    setWindowTitle(tr("Find results"));
    // A list left open must not keep the program running once its main window is closed: it
    // goes with that window.
    setAttribute(Qt::WA_QuitOnClose, false);
    if (parent) {
        parent->installEventFilter(this);
    }
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_view->setModel(&m_model);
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
    layout->addWidget(m_view, 1);
    layout->addWidget(buttons);
    resize(760, 420);
}

bool CFindResultsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Close && event->isAccepted()) {
        close();
    }
    return QWidget::eventFilter(watched, event);
}

void CFindResultsWindow::Begin(const QString& word, const QString& source) {
    m_word = word;
    m_source = source;
    m_model.Clear();
    ShowCount();
}

void CFindResultsWindow::Append(std::vector<FindResultRow> rows) {
    m_model.Append(std::move(rows));
    ShowCount();
}

void CFindResultsWindow::ShowCount() {
    const int hits = m_model.rowCount();
    const QString count = hits == 1 ? tr("1 hit") : tr("%1 hits").arg(QLocale().toString(hits));
    m_heading->setText(tr("\"%1\" in %2: %3").arg(m_word, m_source, count));
    // The count in the title too: it shows in the task bar while the list fills.
    setWindowTitle(tr("Find results - %1").arg(count));
    m_copy->setEnabled(hits > 0);
    m_save->setEnabled(hits > 0);
}

std::vector<int> CFindResultsWindow::ChosenRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    if (rows.empty()) {
        rows.resize(static_cast<size_t>(m_model.rowCount()));
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i] = static_cast<int>(i);
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CFindResultsWindow::Copy() {
    QApplication::clipboard()->setText(m_model.RowsAsText(ChosenRows()));
}

bool CFindResultsWindow::Save() {
    return runwindow::SaveTextAs(*this, tr("Save Find Results"),
                                 FromQt(m_model.RowsAsText(ChosenRows())));
}

void CFindResultsWindow::closeEvent(QCloseEvent* event) {
    // A list of a million hits holds hundreds of megabytes: closed, the window keeps none.
    m_model.Clear();
    ShowCount();
    QWidget::closeEvent(event);
}
