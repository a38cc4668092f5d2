/*
 * Edits the application's external tool list in place. m_editor works on app.m_arrExternalTools
 * and keeps the selected row, while the tree widget mirrors the whole list and the line edits
 * mirror the selected tool. Each list command goes through the editor; then FillList rebuilds
 * every row and ShowSelection reloads the fields, both under m_bUpdating so the signals they raise
 * are not taken as user edits. A field edit is written straight into the selected tool, and only
 * its row is refreshed. On closing, done stores the selected row in the settings and saves the
 * list to its file.
 */
#include "gui/tools/externaltooldlg.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/app/basedapp.h"
#include "base/settings/settings.h"
#include "gui/common/icons.h"
#include "gui/common/modaldialog.h"
#include "gui/common/qtports.h"
#include "gui/tools/hotkeyedit.h"
#include "gui/tools/hotkeys.h"

namespace {

// Column indexes in the order of the header labels set in the constructor.
enum Column { kColTitle, kColCommand, kColArguments, kColHotKey };

// The filterSelected handler in OnBrowse compares against these exact strings to choose the
// listing, so the handler and the name filters must use the same constants.
const QString kExecutablesFilter = QStringLiteral("All Exetables (*.exe)");
const QString kProgramsFilter = QStringLiteral("Programs (*)");
const QString kAllFilesFilter = QStringLiteral("All files (*)");

// Auto-default is off, so a focused button does not become the dialog's default and fire on Enter.
QPushButton* MakeButton(const QString& text, Icons::Button icon, const QString& tip,
                        QWidget* parent) {
    auto* button = new QPushButton(Icons::ForButton(icon), text, parent);
    button->setToolTip(tip);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// No is the default, and only a click on Yes answers Yes, so Escape or closing the box counts as
// No. The check box belongs to the box and is read before the box goes out of scope; its state is
// returned whichever button ended it.
DontAskAgainAnswer AskWithDontAskAgain(QWidget* parent, const std::string& text,
                                       const std::string& caption) {
    QMessageBox box(QMessageBox::Question, ToQt(caption), ToQt(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    auto* dontAsk = new QCheckBox(QStringLiteral("Don't ask me again"), &box);
    box.setCheckBox(dontAsk);
    DontAskAgainAnswer answer;
    ExecModal(box);
    answer.button =
        box.clickedButton() == box.button(QMessageBox::Yes) ? MsgResult::Yes : MsgResult::No;
    answer.dontAskAgain = dontAsk->isChecked();
    return answer;
}

// The editor works on the application's own tool array and starts at the row last stored in the
// settings.
CExternalToolDlg::CExternalToolDlg(CBasedApp& app, QWidget* parent)
    : QDialog(parent),
      m_app(app),
      m_editor(app.m_arrExternalTools, Settings::ExternalToolSelectedRow.Read(app.SettingsStore())),
      m_list(new QTreeWidget(this)),
      m_title(new QLineEdit(this)),
      m_command(new QLineEdit(this)),
      m_arguments(new QLineEdit(this)),
      m_hotKey(new CHotKeyEdit(this)),
      m_add(MakeButton(QStringLiteral("Add"), Icons::Button::Add, QStringLiteral("Add new item"),
                       this)),
      m_delete(MakeButton(QStringLiteral("Delete"), Icons::Button::Delete,
                          QStringLiteral("Delete current item"), this)),
      m_deleteAll(MakeButton(QStringLiteral("Delete all"), Icons::Button::Delete,
                             QStringLiteral("Delete all items"), this)),
      m_up(MakeButton(QStringLiteral("Up"), Icons::Button::Up, QStringLiteral("Move item up"),
                      this)),
      m_down(MakeButton(QStringLiteral("Down"), Icons::Button::Down,
                        QStringLiteral("Move item down"), this)),
      m_browse(
          MakeButton(QString(), Icons::Button::Browse, QStringLiteral("Choose command"), this)),
      m_close(MakeButton(QStringLiteral("Close"), Icons::Button::Close,
                         QStringLiteral("Close this dialog"), this)) {
    setObjectName(QStringLiteral("CExternalToolDlg"));
    setWindowTitle(QStringLiteral("External Tools"));
    setSizeGripEnabled(true);
    // ConfirmDeleteAllExternalTools asks through this callback, with the dialog as the parent of
    // the question.
    askDeleteAll = [this](const std::string& text, const std::string& caption) {
        return AskWithDontAskAgain(this, text, caption);
    };

    m_list->setColumnCount(4);
    m_list->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Command"),
                             QStringLiteral("Arguments"), QStringLiteral("Hotkey")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows cannot be edited in place; tools change only through the fields below the list.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The command takes what room there is; the hot keys are short and always shown whole.
    QHeaderView* header = m_list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(kColCommand, QHeaderView::Stretch);
    header->setSectionResizeMode(kColHotKey, QHeaderView::ResizeToContents);
    // Starting widths only; the title and arguments columns stay resizable.
    m_list->setColumnWidth(kColTitle, 130);
    m_list->setColumnWidth(kColArguments, 120);
    m_list->setMinimumHeight(140);
    auto* listLabel = new QLabel(QStringLiteral("Menu items"), this);
    listLabel->setBuddy(m_list);

    // Close is not the default button, so Enter in a field does not close the dialog.
    m_close->setDefault(false);
    m_browse->setObjectName(QStringLiteral("browse"));
    m_title->setObjectName(QStringLiteral("title"));
    m_command->setObjectName(QStringLiteral("command"));
    m_arguments->setObjectName(QStringLiteral("arguments"));
    m_arguments->setPlaceholderText(QStringLiteral("e.g. --diff \"$(SOURCE)\" \"$(TARGET)\""));
    m_arguments->setToolTip(QStringLiteral(
        "Arguments handed to the program, separated by spaces; a part in quotes stays one "
        "argument.\n"
        "$(SOURCE) is replaced by the source path, $(TARGET) by the target path and "
        "$(SOURCE_DIR) by the source's folder when the tool is started.\n"
        "Each path is handed over as it is, spaces included; no shell is started."));
    m_hotKey->setObjectName(QStringLiteral("hotkey"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_deleteAll);
    buttons->addSpacing(12);
    buttons->addWidget(m_up);
    buttons->addWidget(m_down);
    buttons->addStretch(1);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(m_list, 1);
    listRow->addLayout(buttons);

    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(m_command, 1);
    commandRow->addWidget(m_browse);
    auto* fields = new QFormLayout;
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fields->addRow(QStringLiteral("Title"), m_title);
    fields->addRow(QStringLiteral("Command"), commandRow);
    fields->addRow(QStringLiteral("Arguments"), m_arguments);
    fields->addRow(QStringLiteral("Hotkey"), m_hotKey);
    // Caps the hot key control, which the form would otherwise stretch to the full row.
    m_hotKey->setMaximumWidth(220);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listLabel);
    layout->addLayout(listRow, 1);
    layout->addLayout(fields);
    layout->addLayout(bottom);
    resize(680, 440);

    connect(m_add, &QPushButton::clicked, this, &CExternalToolDlg::OnAdd);
    connect(m_delete, &QPushButton::clicked, this, &CExternalToolDlg::OnDelete);
    connect(m_deleteAll, &QPushButton::clicked, this, &CExternalToolDlg::OnDeleteAll);
    connect(m_up, &QPushButton::clicked, this, &CExternalToolDlg::OnUp);
    connect(m_down, &QPushButton::clicked, this, &CExternalToolDlg::OnDown);
    connect(m_browse, &QPushButton::clicked, this, &CExternalToolDlg::OnBrowse);
    // Close goes through reject, which ends in done just as Escape and the window's close button
    // do, so the save in done runs however the dialog is left.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CExternalToolDlg::OnRowSelected);
    // Every keystroke in a field writes straight into the selected tool.
    for (QLineEdit* edit : {m_title, m_command, m_arguments}) {
        connect(edit, &QLineEdit::textChanged, this, &CExternalToolDlg::ApplyFields);
    }
    // Both hot key signals apply the fields; ApplyFields replaces the hot key only when m_hotKey
    // is the sender.
    connect(m_hotKey, &CHotKeyEdit::hotKeyEdited, this, &CExternalToolDlg::ApplyFields);
    connect(m_hotKey, &QKeySequenceEdit::keySequenceChanged, this, &CExternalToolDlg::ApplyFields);

    // The rows must exist before ShowSelection looks up the selected row's item.
    FillList();
    ShowSelection();
}

void CExternalToolDlg::done(int result) {
    // The selection is stored before the list is saved and the dialog closes.
    Settings::ExternalToolSelectedRow.Write(m_app.SettingsStore(), m_editor.GetSelected());
    // The changes are in force already; on disk at once, they survive a program that never
    // reaches its normal exit.
    SaveExternalToolsOrTell(m_app.GetExternalToolsFile(), m_app.m_arrExternalTools);
    QDialog::done(result);
}

void CExternalToolDlg::FillList() {
    // Clearing the list can change the selection; the flag keeps OnRowSelected from handing the
    // editor a selection of -1 meanwhile.
    m_bUpdating = true;
    m_list->clear();
    for (size_t i = 0; i < m_app.m_arrExternalTools.size(); ++i) {
        // The item is created with the list as its parent, so it is appended at index i, which
        // FillRow then fills.
        new QTreeWidgetItem(m_list);
        FillRow(static_cast<int>(i));
    }
    m_bUpdating = false;
}

void CExternalToolDlg::FillRow(int row) {
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    // A row of -1, or past the end of the list, has no item and is skipped.
    if (!item || row >= static_cast<int>(m_app.m_arrExternalTools.size())) {
        return;
    }
    const CExternalTool& tool = *m_app.m_arrExternalTools[static_cast<size_t>(row)];
    item->setText(kColTitle, ToQt(tool.m_strTitle));
    item->setText(kColCommand, ToQt(tool.m_strCommand));
    item->setText(kColArguments, ToQt(tool.m_strArguments));
    item->setText(kColHotKey, ToQt(tool.m_strHotKeyText));
}

void CExternalToolDlg::ShowSelection() {
    m_bUpdating = true;
    const int row = m_editor.GetSelected();
    // A row of -1, or one without an item, clears both the selection and the current item.
    if (QTreeWidgetItem* item = row >= 0 ? m_list->topLevelItem(row) : nullptr) {
        m_list->setCurrentItem(item);
        m_list->scrollToItem(item);
    } else {
        m_list->clearSelection();
        m_list->setCurrentItem(nullptr);
    }
    // The fields are set while m_bUpdating is still true, so the change signals they emit reach
    // ApplyFields and return there instead of writing the loaded values back. With no tool
    // selected, the fields are emptied.
    const CExternalTool* tool = m_editor.GetSelectedTool();
    m_title->setText(tool ? ToQt(tool->m_strTitle) : QString());
    m_command->setText(tool ? ToQt(tool->m_strCommand) : QString());
    m_arguments->setText(tool ? ToQt(tool->m_strArguments) : QString());
    m_hotKey->setKeySequence(tool ? KeySequenceFromHotKey(tool->m_wVirtualKey, tool->m_wModifiers)
                                  : QKeySequence());
    m_bUpdating = false;
    // Runs after the flag is cleared, once the editor's selection is final.
    UpdateEnabling();
}

void CExternalToolDlg::UpdateEnabling() {
    // The controls that edit one tool are enabled only while a tool is selected; moving and
    // deleting all are left to the editor to decide.
    const bool selected = m_editor.GetSelectedTool() != nullptr;
    for (QWidget* widget : std::initializer_list<QWidget*>{m_delete, m_browse, m_title, m_command,
                                                           m_arguments, m_hotKey}) {
        widget->setEnabled(selected);
    }
    m_up->setEnabled(m_editor.CanMoveUp());
    m_down->setEnabled(m_editor.CanMoveDown());
    m_deleteAll->setEnabled(m_editor.CanDeleteAll());
}

void CExternalToolDlg::OnRowSelected() {
    if (m_bUpdating) {
        return;
    }
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // Single selection means the list holds at most one item; when it holds none, -1 is selected.
    m_editor.Select(selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front()));
    ShowSelection();
}

void CExternalToolDlg::ApplyFields() {
    CExternalTool* tool = m_editor.GetSelectedTool();
    // Nothing is written while fields are being loaded, or when no tool is selected.
    if (m_bUpdating || !tool) {
        return;
    }
    tool->m_strTitle = FromQt(m_title->text());
    tool->m_strCommand = FromQt(m_command->text());
    tool->m_strArguments = FromQt(m_arguments->text());
    // Only a key pressed in the control replaces the hot key: a stored one that this system
    // cannot show (the control stays empty) survives edits of the other fields.
    if (sender() == m_hotKey) {
        const QKeySequence keys = m_hotKey->keySequence();
        // Only the first key of the sequence is kept. An empty control gives HotKey{}, which
        // clears the hot key and leaves its text empty.
        const HotKey hotKey = keys.isEmpty() ? HotKey{} : HotKeyFromQt(keys[0]);
        tool->m_wVirtualKey = hotKey.virtualKey;
        tool->m_wModifiers = hotKey.modifiers;
        tool->m_strHotKeyText =
            hotKey.virtualKey != 0
                ? FromQt(QKeySequence(keys[0]).toString(QKeySequence::NativeText))
                : std::string();
    }
    // Only the edited row is refreshed, so the list keeps its selection and scroll position.
    FillRow(m_editor.GetSelected());
}

void CExternalToolDlg::OnAdd() {
    m_editor.Add();
    FillList();
    ShowSelection();
    // The new item's title gets focus with its text selected, so typing replaces it.
    m_title->setFocus();
    m_title->selectAll();
}

void CExternalToolDlg::OnDelete() {
    m_editor.Delete();
    FillList();
    ShowSelection();
}

void CExternalToolDlg::OnDeleteAll() {
    // ConfirmDeleteAllExternalTools decides with the settings store whether to ask at all; false
    // leaves the list untouched.
    if (!ConfirmDeleteAllExternalTools(m_app.SettingsStore(), askDeleteAll)) {
        return;
    }
    m_editor.DeleteAll();
    FillList();
    ShowSelection();
}

void CExternalToolDlg::OnUp() {
    m_editor.MoveUp();
    FillList();
    ShowSelection();
}

void CExternalToolDlg::OnDown() {
    m_editor.MoveDown();
    FillList();
    ShowSelection();
}

void CExternalToolDlg::OnBrowse() {
    QFileDialog dialog(this, QStringLiteral("Open file"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({kExecutablesFilter, kProgramsFilter, kAllFilesFilter});
    const QFileInfo current(m_command->text());
    // The browser opens in the folder of the current command. An empty command is skipped, and a
    // relative one resolves against the working directory.
    if (!m_command->text().isEmpty() && current.absoluteDir().exists()) {
        dialog.setDirectory(current.absoluteDir());
    }
    // Programs here carry no extension but the permission to run: that filter lists the files
    // that have it.
    const QDir::Filters plain = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs;
    // The lambda holds the dialog by reference, which stays valid because it can only run during
    // ExecModal below. The Programs filter adds the executable permission, any other filter lists
    // every entry, and AllDirs keeps folders visible for navigation.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, plain](const QString& f) {
        dialog.setFilter(f == kProgramsFilter ? plain | QDir::Executable : plain);
    });
#ifndef Q_OS_WIN
    // Outside Windows the Programs filter is chosen from the start, with its permission filter set
    // alongside, so the first listing matches it.
    dialog.selectNameFilter(kProgramsFilter);
    dialog.setFilter(plain | QDir::Executable);
#endif
    // A cancelled dialog, or one with no file chosen, leaves the command as it was.
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    // setText raises textChanged, so ApplyFields writes the chosen path into the selected tool.
    m_command->setText(QDir::toNativeSeparators(dialog.selectedFiles().front()));
}
