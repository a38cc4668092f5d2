/*
 * Builds the main form and runs operations from it. The constructor lays out the source group, the
 * operations group and the target group, and wires the buttons, tree selection, double click and
 * F5 to the handlers. OnInitialUpdate loads the catalogue into the tree through the parser held in
 * m_pParser and then restores both paths; from then on the destructor writes them back.
 * RunSelectedOperation stores and checks the paths and the selected operation; RunOperation then
 * fills the progress dialog's run from the settings, runs it modally, and reports the outcome
 * through the history file and the status bar. The statistics window can hand a word back, which
 * runs "Find" once that window has closed.
 */
#include "gui/mainwnd/vazeradavview.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>

#include "base/app/basedapp.h"
#include "base/catalogue/catalogue.h"
#include "base/fileutil/fileutil.h"
#include "base/io/linebuffer.h"
#include "base/runner/runner.h"
#include "base/settings/settings.h"
#include "base/xml/xmlparser.h"
#include "gui/common/icons.h"
#include "gui/common/modaldialog.h"
#include "gui/common/qtports.h"
#include "gui/mainwnd/filepropertiesdialog.h"
#include "gui/mainwnd/historycombo.h"
#include "gui/mainwnd/xmltreectrl.h"
#include "gui/ops/progressdialog.h"
#include "gui/stats/statisticdlg.h"

namespace {

// File name under which RunOperation appends its begin and end lines through AppendHistoryLine.
constexpr const char* kHistoryFile = "log.txt";

// Creates a button with an icon, text and tool tip. Auto-default is off, so the button never
// becomes a default button that Enter would press.
QPushButton* IconButton(const QString& text, Icons::Button icon, const QString& tip,
                        QWidget* parent) {
    auto* button = new QPushButton(Icons::ForButton(icon), text, parent);
    button->setToolTip(tip);
    button->setAutoDefault(false);
    return button;
}

// One file row: the path box with its browse button, then properties and statistics.
QGroupBox* FileGroup(const QString& title, CHistoryCombo* combo, QPushButton* browse,
                     QPushButton* properties, QPushButton* statistic, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    auto* layout = new QGridLayout(group);
    // The path box gets stretch 1 and so takes all spare width; the browse button keeps its own
    // size.
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(combo, 1);
    pathRow->addWidget(browse);
    layout->addLayout(pathRow, 0, 0);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(properties);
    buttonRow->addWidget(statistic);
    // The trailing stretch keeps properties and statistics at the left instead of spreading them
    // across the row.
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow, 1, 0);
    return group;
}

}  // namespace

// Every widget is created with this view as its parent, so Qt deletes it with the view. m_run and
// m_descending are only created in the body.
CVazeradavView::CVazeradavView(CBasedApp& app, QWidget* parent)
    : QWidget(parent),
      m_app(app),
      m_cbSourceFilePath(new CHistoryCombo(this)),
      m_cbTargetFilePath(new CHistoryCombo(this)),
      m_tree(new CXMLTreeCtrl(this)),
      m_description(new QLabel(this)),
      m_run(nullptr) {
    // Fixed object names let each widget be looked up by name with findChild.
    setObjectName(QStringLiteral("CVazeradavView"));
    m_cbSourceFilePath->setObjectName(QStringLiteral("m_cbSourceFilePath"));
    m_cbTargetFilePath->setObjectName(QStringLiteral("m_cbTargetFilePath"));

    // The browse buttons carry only an icon, so the tool tip is the only text that says what they
    // do.
    auto* sourceBrowse = IconButton(QString(), Icons::Button::Browse,
                                    QStringLiteral("Select a source textfile"), this);
    auto* sourceProperties =
        IconButton(QStringLiteral("System properties"), Icons::Button::Properties,
                   QStringLiteral("Show system properties of source textfile"), this);
    auto* sourceStatistic = IconButton(QStringLiteral("Statistic"), Icons::Button::Statistic,
                                       QStringLiteral("Show statistic of source textfile"), this);
    auto* targetBrowse = IconButton(QString(), Icons::Button::Browse,
                                    QStringLiteral("Select a target textfile"), this);
    auto* targetProperties =
        IconButton(QStringLiteral("System properties"), Icons::Button::Properties,
                   QStringLiteral("Show system properties of target textfile"), this);
    auto* targetStatistic = IconButton(QStringLiteral("Statistic"), Icons::Button::Statistic,
                                       QStringLiteral("Show statistic of target textfile"), this);
    m_run = IconButton(QStringLiteral("Run"), Icons::Button::Run,
                       QStringLiteral("Run of selected operation"), this);
    m_run->setObjectName(QStringLiteral("run"));
    sourceBrowse->setObjectName(QStringLiteral("sourceBrowse"));
    targetBrowse->setObjectName(QStringLiteral("targetBrowse"));
    sourceProperties->setObjectName(QStringLiteral("sourceProperties"));
    targetProperties->setObjectName(QStringLiteral("targetProperties"));
    sourceStatistic->setObjectName(QStringLiteral("sourceStatistic"));
    targetStatistic->setObjectName(QStringLiteral("targetStatistic"));
    // The four wide buttons share one minimum width, so the source and target rows line up.
    for (QPushButton* b : {sourceProperties, sourceStatistic, targetProperties, targetStatistic}) {
        b->setMinimumWidth(150);
    }
    m_run->setMinimumWidth(110);

    m_description->setObjectName(QStringLiteral("description"));
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setMargin(6);
    m_description->setFrameShape(QFrame::StyledPanel);
    m_description->setBackgroundRole(QPalette::Base);
    m_description->setAutoFillBackground(true);
    m_description->setMinimumWidth(200);

    auto* operations = new QGroupBox(QStringLiteral(" Operations"), this);
    auto* opLayout = new QHBoxLayout(operations);
    // Stretch factors 4 and 3 share spare width between tree and description. For example, 700
    // spare pixels give the tree about 400 and the description about 300.
    opLayout->addWidget(m_tree, 4);
    opLayout->addWidget(m_description, 3);
    auto* runColumn = new QVBoxLayout;
    runColumn->addWidget(m_run);
    m_descending = new QCheckBox(QStringLiteral("Descending"), this);
    m_descending->setObjectName(QStringLiteral("descending"));
    m_descending->setToolTip(
        QStringLiteral("Sort the greatest first; equal lines keep their order from the file"));
    // Only a sort has an order to turn round; the selected operation enables it.
    m_descending->setEnabled(false);
    runColumn->addWidget(m_descending);
    runColumn->addStretch(1);
    opLayout->addLayout(runColumn);

    // Only the operations group has stretch 1, so extra height goes to the tree and the file
    // groups keep their natural height.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FileGroup(QStringLiteral(" Source File "), m_cbSourceFilePath, sourceBrowse,
                                sourceProperties, sourceStatistic, this));
    layout->addWidget(operations, 1);
    layout->addWidget(FileGroup(QStringLiteral(" Target File(s)"), m_cbTargetFilePath, targetBrowse,
                                targetProperties, targetStatistic, this));

    connect(sourceBrowse, &QPushButton::clicked, this,
            &CVazeradavView::OnBnClickedButtonSourceFileBrowse);
    connect(targetBrowse, &QPushButton::clicked, this,
            &CVazeradavView::OnBnClickedButtonTargetFileBrowse);
    // Each lambda passes the combo to check and the message that is shown when its text does not
    // name an existing file.
    connect(sourceProperties, &QPushButton::clicked, this,
            [this] { ShowFileProperties(m_cbSourceFilePath, "Source file don't exist"); });
    connect(targetProperties, &QPushButton::clicked, this,
            [this] { ShowFileProperties(m_cbTargetFilePath, "Target file don't exist"); });
    connect(sourceStatistic, &QPushButton::clicked, this,
            [this] { ShowFileStatistics(m_cbSourceFilePath, "Source file don't exist"); });
    connect(targetStatistic, &QPushButton::clicked, this,
            [this] { ShowFileStatistics(m_cbTargetFilePath, "Target file don't exist"); });
    connect(m_run, &QPushButton::clicked, this, &CVazeradavView::RunSelectedOperation);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { OnSelectionChanged(current); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // A double click on an operation runs it; on a folder it only opens or closes it.
        const XMLelement* element = CXMLTreeCtrl::ElementOf(item);
        // A null element, meaning no catalogue data on the item, and a folder both do nothing
        // here.
        if (element && element->GetChildValue("operation") != kFolderOperation) {
            RunSelectedOperation();
        }
    });
    // The tree asks this provider for the text whenever a tool tip is due over an item; an empty
    // result shows no tip.
    m_tree->toolTipProvider = [this](QTreeWidgetItem* item) { return ToolTipFor(item); };

    // Tab walks the form from top to bottom, the way it reads.
    QWidget* order[] = {
        m_cbSourceFilePath, sourceBrowse, sourceProperties, sourceStatistic, m_tree, m_run,
        m_cbTargetFilePath, targetBrowse, targetProperties, targetStatistic};
    // Chains neighbouring pairs: i = 1 links the source box to its browse button, and so on,
    // giving nine calls for ten widgets.
    for (size_t i = 1; i < std::size(order); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    // F5 runs the selected operation from anywhere in the window.
    auto* runKey = new QAction(this);
    // WindowShortcut makes F5 fire while any widget in this window has the focus, not only the
    // view itself.
    runKey->setShortcut(QKeySequence(Qt::Key_F5));
    runKey->setShortcutContext(Qt::WindowShortcut);
    connect(runKey, &QAction::triggered, this, &CVazeradavView::RunSelectedOperation);
    addAction(runKey);

    m_description->setText(QStringLiteral("111"));
}

// Only a view that restored its paths writes them back. With warn false, an empty path is skipped
// without a message; an empty source also stops the target from being saved.
CVazeradavView::~CVazeradavView() {
    if (m_initialised) {
        SavePaths(false);
    }
    // The tree's items point into the parser: empty the tree before the parser goes.
    m_tree->clear();
}

// A second call returns true without reloading. If the catalogue fails to load, m_initialised
// stays false, so a later call tries again and the destructor saves nothing.
bool CVazeradavView::OnInitialUpdate() {
    m_description->setText(QStringLiteral("111"));
    if (m_initialised) {
        return true;
    }
    if (!LoadCatalogue()) {
        return false;
    }
    RestorePaths();
    m_initialised = true;
    return true;
}

// The tree is cleared before the parser is reset, because its items point into the parser's
// elements. On a read failure both stay empty. Updates are off while building, so the tree
// repaints once and not once per item.
bool CVazeradavView::LoadCatalogue() {
    m_tree->clear();
    m_pParser.reset();
    const std::string path = m_app.GetProgramFolder() + kCatalogueFileName;
    std::string bytes;
    if (!ReadCatalogueFile(path, bytes)) {
        CBasedApp::ShowMessageBox("Can't load Tools.xml", kAppTitle, MsgIcon::Error);
        return false;
    }
    m_pParser = ParseCatalogue(bytes);
    m_tree->setUpdatesEnabled(false);
    BuildCatalogueTree(*m_tree, *m_pParser);
    m_tree->setUpdatesEnabled(true);
    m_tree->setFocus();
    return true;
}

// Both boxes are handled the same way: the placeholder comes from the setting's default value, the
// history from its numbered keys, and the edit text from the stored current path.
void CVazeradavView::RestorePaths() {
    ISettingsStore& store = m_app.SettingsStore();
    // Binds each combo to its current-path and history settings, so that one loop serves both
    // rows.
    const struct {
        CHistoryCombo* combo;
        const StringSetting& current;
        const NumberedStringSetting& history;
    } rows[] = {{m_cbSourceFilePath, Settings::SourceFilePath, Settings::SourceFileHistory},
                {m_cbTargetFilePath, Settings::TargetFilePath, Settings::TargetFileHistory}};
    for (const auto& row : rows) {
        // The prompt to enter a path is a hint in the empty box: it never becomes an entry,
        // and Run with it asks for a path instead of trying to open the prompt as a file.
        row.combo->SetPlaceholder(ToQt(std::string(row.current.defaultValue)));
        row.combo->LoadHistory(store, row.history.section, row.history.prefix);
        const QString path = ToQt(row.current.Read(store));
        // A stored path equal to the prompt is shown as an empty box, so the placeholder hint
        // appears instead.
        row.combo->setEditText(path == row.combo->Placeholder() ? QString() : path);
        row.combo->AddToHistory(path);
    }
}

// The source is written before the target is checked. For example, with source "a.txt" and an
// empty target, the source setting and history are stored, the target warning appears, and the
// result is false.
bool CVazeradavView::SavePaths(bool warn) {
    ISettingsStore& store = m_app.SettingsStore();
    const QString source = m_cbSourceFilePath->currentText();
    if (source.isEmpty()) {
        if (warn) {
            CBasedApp::WarningMessage("Please enter a existing source text file path", "Warning");
            m_cbSourceFilePath->setFocus();
        }
        return false;
    }
    Settings::SourceFilePath.Write(store, FromQt(source));
    m_cbSourceFilePath->AddToHistory(source);
    m_cbSourceFilePath->SaveHistory(store, Settings::SourceFileHistory.section,
                                    Settings::SourceFileHistory.prefix);

    const QString target = m_cbTargetFilePath->currentText();
    if (target.isEmpty()) {
        if (warn) {
            CBasedApp::WarningMessage("Please enter a valid target text file path", "Warning");
            m_cbTargetFilePath->setFocus();
        }
        return false;
    }
    Settings::TargetFilePath.Write(store, FromQt(target));
    m_cbTargetFilePath->AddToHistory(target);
    m_cbTargetFilePath->SaveHistory(store, Settings::TargetFileHistory.section,
                                    Settings::TargetFileHistory.prefix);
    return true;
}

// Paths are stored first, so they reach the settings and the history even when no operation is
// selected afterwards.
void CVazeradavView::RunSelectedOperation() {
    if (!SavePaths(true)) {
        return;
    }
    const std::string source = FromQt(m_cbSourceFilePath->currentText());
    const std::string target = FromQt(m_cbTargetFilePath->currentText());
    // Null when no item is current or the current item carries no element.
    const XMLelement* element = m_tree->SelectedElement();
    if (!element) {
        CBasedApp::InfoMessage("Please select a operation");
        return;
    }
    const std::string operation = element->GetChildValue("operation");
    const std::string name = element->GetChildValue("name");
    if (operation == kFolderOperation) {
        CBasedApp::InfoMessage("Please select a operation (not folder)");
        return;
    }
    RunOperation(name, operation, source, target);
}

// The target is taken unchecked from the target box. The word becomes the first queued answer, so
// the run's first question gets it without asking the user.
void CVazeradavView::FindInFile(const QString& source, const QString& word) {
    RunOperation("Find", "Find", FromQt(source), FromQt(m_cbTargetFilePath->currentText()),
                 {FromQt(word)});
}

// Writes a begin line to the history, starts an undo run, and runs the operation modally in a
// progress dialog whose run fields come from the arguments and settings. It then reports stopped,
// failed or complete in the history and the status bar.
void CVazeradavView::RunOperation(const std::string& name, const std::string& operation,
                                  const std::string& source, const std::string& target,
                                  std::deque<std::string> answers) {
    m_app.AppendHistoryLine("Begin operation : " + name, kHistoryFile);
    // Undo reaches back one run only.
    m_app.RunUndo().BeginRun();

    // Parented to the top-level window, so the dialog is modal over the whole main window.
    CProgressDialog dialog(window());
    dialog.m_run.m_answers = std::move(answers);
    dialog.m_run.m_strSource = source;
    dialog.m_run.m_strTarget = target;
    dialog.m_run.m_strOperation = operation;
    dialog.m_run.m_strLabel = name;
    dialog.m_run.m_textOptions = ReadTextReadOptions(m_app.SettingsStore());
    dialog.m_run.m_budget = ReadRunBudget(m_app.SettingsStore(), m_app.GetTempFolder());
    dialog.m_run.m_lineEnds = ReadLineEndChoice(m_app.SettingsStore());
    dialog.m_run.m_bDescending = m_descending->isChecked();
    dialog.m_run.m_strLocale = Settings::SortLocale.Read(m_app.SettingsStore());
    // Its own modal loop even in tests: the run's worker lives in it, and the dialog closes
    // itself when the worker is done.
    m_runningProgress = &dialog;
    dialog.exec();
    m_runningProgress = nullptr;
    // The lists the run opened come to the front once its last box is answered.
    const auto bringListsToFront = qScopeGuard([this] {
        // Only the Qt dialogs implementation has run windows to raise; any other implementation of
        // Dialogs is skipped.
        if (auto* dialogs = dynamic_cast<CQtUserDialogs*>(&m_app.Dialogs())) {
            dialogs->BringRunWindowsToFront();
        }
    });

    // Stop is checked before failure. A stopped run also clears g_bOperationFailed, so the next
    // run does not start out as failed.
    if (dialog.m_run.m_bStopped) {
        // The worker has said "Operation stopped" already; the history keeps the stop.
        g_bOperationFailed = 0;
        m_app.AppendHistoryLine("End operation : " + name + " (stopped)", kHistoryFile);
        ShowInStatusBar(QStringLiteral("%1: stopped").arg(ToQt(dialog.m_run.Title())));
        return;
    }
    if (g_bOperationFailed) {
        // The boxes have told the failure; the history and the status bar keep it.
        g_bOperationFailed = 0;
        m_app.AppendHistoryLine("End operation : " + name + " (failed)", kHistoryFile);
        ShowInStatusBar(ToQt(dialog.m_run.m_strFailure));
        return;
    }
    m_app.AppendHistoryLine("End operation : " + name, kHistoryFile);
    ShowInStatusBar(ToQt(dialog.m_run.m_strSummary));
    CBasedApp::InfoMessage("Operation complete");
}

// An empty text leaves the status bar as it is, and without a QMainWindow as the top window
// nothing is shown. runEnded is emitted in every case, even with empty text.
void CVazeradavView::ShowInStatusBar(const QString& text) {
    if (auto* frame = qobject_cast<QMainWindow*>(window()); frame && !text.isEmpty()) {
        frame->statusBar()->showMessage(text);
    }
    emit runEnded(text);
}

// Finds the pane holding the focus; the loop keeps the last match. Backward adds 2 modulo 3, which
// is one step back. For example, from the tree (1) backward gives (1+2)%3 = 0, the source box;
// from the target (2) forward gives 0. With no pane focused, the source box gets the focus.
void CVazeradavView::FocusNextPane(bool forward) {
    QWidget* panes[] = {m_cbSourceFilePath, m_tree, m_cbTargetFilePath};
    int current = -1;
    for (int i = 0; i < 3; ++i) {
        if (panes[i]->isAncestorOf(focusWidget()) || panes[i] == focusWidget()) {
            current = i;
        }
    }
    const int next = current < 0 ? 0 : (current + (forward ? 1 : 2)) % 3;
    panes[next]->setFocus(Qt::TabFocusReason);
}

void CVazeradavView::contextMenuEvent(QContextMenuEvent* event) {
    // Only the tree has a context menu: the File menu, with the item under the pointer selected.
    if (m_tree->isAncestorOf(childAt(event->pos())) || childAt(event->pos()) == m_tree) {
        emit treeContextMenuRequested(event->globalPos());
        event->accept();
        return;
    }
    QWidget::contextMenuEvent(event);
}

// The last picked file, kept in its own setting, is preselected the next time. That setting is
// separate from the path box's setting, which only SavePaths writes.
void CVazeradavView::OnBnClickedButtonSourceFileBrowse() {
    ISettingsStore& store = m_app.SettingsStore();
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilters(
        {QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*.*)")});
    dialog.selectFile(ToQt(Settings::SourceBrowseFile.Read(store)));
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    // Several files may be picked; the source is one file: the first.
    const QString chosen = dialog.selectedFiles().front();
    Settings::SourceBrowseFile.Write(store, FromQt(chosen));
    m_cbSourceFilePath->setEditText(chosen);
}

void CVazeradavView::OnBnClickedButtonTargetFileBrowse() {
    ISettingsStore& store = m_app.SettingsStore();
    QFileDialog dialog(this);
    // AcceptSave lets the user name a file that does not exist yet; "txt" is appended when the
    // typed name has no suffix.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilters(
        {QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*.*)")});
    dialog.selectFile(ToQt(Settings::TargetBrowseFile.Read(store)));
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString chosen = dialog.selectedFiles().front();
    Settings::TargetBrowseFile.Write(store, FromQt(chosen));
    m_cbTargetFilePath->setEditText(chosen);
}

// Checks that the path names an existing file, then shows its properties, passing the text read
// options from the settings along.
void CVazeradavView::ShowFileProperties(CHistoryCombo* combo, const char* missingMessage) {
    const QString path = combo->currentText();
    if (!FileExists(FromQt(path))) {
        CBasedApp::InfoMessage(missingMessage);
        return;
    }
    ShowProperties(path, ReadTextReadOptions(m_app.SettingsStore()), window());
}

void CVazeradavView::ShowFileStatistics(CHistoryCombo* combo, const char* missingMessage) {
    const QString path = combo->currentText();
    if (!FileExists(FromQt(path))) {
        CBasedApp::InfoMessage(missingMessage);
        return;
    }
    // "Find" for a word of the statistics closes them first: the hits window could not be used
    // under a modal window.
    QString findWord;
    {
        // The inner block destroys the statistics dialog before FindInFile runs, so the hits
        // window never opens under it.
        CStatiscticDlg dialog(path, window());
        dialog.Statistics().SetReadOptions(ReadTextReadOptions(m_app.SettingsStore()));
        dialog.Statistics().SetRunBudget(
            ReadRunBudget(m_app.SettingsStore(), m_app.GetTempFolder()));
        // The lambda captures findWord and the dialog by reference. Both outlive it, because the
        // connection dies with the dialog at the end of the block.
        connect(&dialog, &CStatiscticDlg::findRequested, this, [&](const QString& word) {
            findWord = word;
            dialog.accept();
        });
        // The window shows the count's progress; closing it stops the count.
        dialog.Start();
        ExecModal(dialog);
    }
    // A dialog closed without a find request leaves findWord empty, so nothing runs.
    if (!findWord.isEmpty()) {
        FindInFile(path, findWord);
    }
}

// When there is no element, for example after the tree is cleared, the old description text stays,
// but Descending is still disabled.
void CVazeradavView::OnSelectionChanged(QTreeWidgetItem* item) {
    const XMLelement* element = CXMLTreeCtrl::ElementOf(item);
    if (element) {
        m_description->setText(ToQt(element->GetChildValue("help")));
    }
    m_descending->setEnabled(element && SortsLines(element->GetChildValue("operation")));
}

// An empty result means no tip, because the tree hides any shown tip then. When tips are switched
// off in the app, nothing appears.
QString CVazeradavView::ToolTipFor(QTreeWidgetItem* item) const {
    if (!m_app.m_bShowTreeTips) {
        return {};
    }
    const XMLelement* element = CXMLTreeCtrl::ElementOf(item);
    if (!element) {
        return {};
    }
    const std::string text = element->GetChildValue("describtion");
    // An element without a "describtion" child still gets a tip, so the user can tell the item has
    // no text.
    return text.empty() ? QStringLiteral("No description") : ToQt(text);
}
