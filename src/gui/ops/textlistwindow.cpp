/*
 * A separate, non-modal window that lists lines in a read-only QListView over a QStringListModel.
 * Copy and Save both go through ChosenText, which gathers the selected rows in list order or, with
 * none selected, every row, each followed by a newline. The window deletes itself when closed and
 * does not keep the application running.
 */
#include "gui/ops/textlistwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/common/qtports.h"
#include "gui/common/runwindow.h"

CTextListWindow::CTextListWindow(const QString& caption, QStringList lines, uint64_t count,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_model(std::move(lines), this),
      m_view(new QListView(this)),
      m_caption(caption) {
    setObjectName(QStringLiteral("textList"));
    // With WA_DeleteOnClose, the window and the list it holds are freed on close, so a caller must
    // not keep the pointer past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    // `count` may exceed the number of lines, and the title shows it with the locale's digit
    // grouping, e.g. "New Elements (1,500)".
    setWindowTitle(tr("%1 (%2)").arg(caption, QLocale().toString(static_cast<qulonglong>(count))));
    m_view->setModel(&m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows of one height: the view need not measure every row to lay them out.
    m_view->setUniformItemSizes(true);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* copy = buttons->addButton(tr("&Copy"), QDialogButtonBox::ActionRole);
    QPushButton* save = buttons->addButton(tr("&Save..."), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    copy->setObjectName(QStringLiteral("copy"));
    save->setObjectName(QStringLiteral("save"));
    connect(copy, &QPushButton::clicked, this, &CTextListWindow::Copy);
    connect(save, &QPushButton::clicked, this, &CTextListWindow::Save);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    runwindow::AddCloseKeys(*this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addWidget(buttons);
    resize(520, 420);
}

QString CTextListWindow::ChosenText() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    // Selected rows come in the order they were clicked; sorting restores list order, so selecting
    // 7 and then 2 yields row 2 first.
    std::sort(rows.begin(), rows.end());
    const QStringList& all = m_model.stringList();
    QString text;
    const auto add = [&text](const QString& line) {
        text += line;
        text += QLatin1Char('\n');
    };
    if (rows.empty()) {
        for (const QString& line : all) {
            add(line);
        }
    } else {
        for (const int row : rows) {
            add(all.at(row));
        }
    }
    return text;
}

void CTextListWindow::Copy() {
    QApplication::clipboard()->setText(ChosenText());
}

bool CTextListWindow::Save() {
    // The caption names the file dialog, e.g. "Save New Elements".
    return runwindow::SaveTextAs(*this, tr("Save %1").arg(m_caption), FromQt(ChosenText()));
}
