/*
 * Builds the log window's widget: a strip of navigation, limit, note and disk controls sits above
 * a CTraceListCtrl. That control shows the CTraceList this view owns through a CTraceListModel,
 * and a CGuiTraceSink adds to that list once OnInitialUpdate attaches it. Changes of the model,
 * the selection and the vertical scroll bar all go through ScheduleRefresh. It posts one
 * RefreshControls per turn of the event loop, which enables the buttons and the menu actions kept
 * in m_actions by command number. The list's file-name store and save dialog are callbacks
 * installed here, so CTraceList saves through a QFileDialog and records the chosen name in the
 * settings. The Tests commands write sample events through g_Logger rather than into the list
 * directly.
 */
#include "gui/trace/logwindowview.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/app/basedapp.h"
#include "base/settings/settings.h"
#include "base/trace/tracestrings.h"
#include "gui/common/modaldialog.h"
#include "gui/common/qtports.h"
#include "gui/trace/guitracesink.h"
#include "gui/trace/tracelistctrl.h"
#include "gui/trace/tracelistmodel.h"
#include "gui/trace/tracenotedlg.h"

namespace {

constexpr char kSampleData[] = "This is some sample data";
constexpr char kErrorSeparator[] = "==============";

// The "access denied" code of the platform, for the sample system message.
#if defined(_WIN32)
constexpr int kAccessDeniedCode = 5;  // ERROR_ACCESS_DENIED
#else
constexpr int kAccessDeniedCode = EACCES;
#endif

// "Description|pattern|..." pairs of the trace list's save dialog as Qt name filters.
QStringList ToNameFilters(const std::string& filter) {
    // Pieces are taken in pairs of description and patterns, and a trailing unpaired piece is
    // dropped by the i + 1 test. Qt wants patterns separated by spaces, hence the replace. For
    // "Text files|*.txt;*.log|All|*.*" the result is "Text files (*.txt *.log)" and "All (*.*)".
    const QStringList parts = ToQt(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts.at(i);
        const QString patterns =
            QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' '));
        // A pair with an empty description adds no filter at all.
        if (description.isEmpty()) {
            continue;
        }
        // A description that already contains its patterns in parentheses, such as "Logs (*.log)"
        // with "*.log", is kept as it is, so the patterns don't appear twice.
        filters << (description.contains(QLatin1Char('(') + patterns + QLatin1Char(')'))
                        ? description
                        : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters;
}

// With autoDefault off the button never becomes a dialog's default button, so Enter does not press
// it when the view sits in a dialog.
QPushButton* StripButton(const QString& text, const QString& tip, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setToolTip(tip);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// Members are built in their declaration order, and m_list is declared before m_model and m_sink,
// so both get a reference to a list that already exists. The strip's widgets are children of this
// view and are deleted with it.
CLogWindowView::CLogWindowView(CBasedApp& app, QWidget* parent)
    : QWidget(parent),
      m_app(app),
      m_model(std::make_unique<CTraceListModel>(m_list)),
      m_sink(std::make_unique<CGuiTraceSink>(m_list)),
      m_listCtrl(nullptr),
      m_first(StripButton(QStringLiteral("<<"), QStringLiteral("First entry"), this)),
      m_previous(StripButton(QStringLiteral("<"), QStringLiteral("Previous error entry"), this)),
      m_next(StripButton(QStringLiteral(">"), QStringLiteral("Next error entry"), this)),
      m_last(StripButton(QStringLiteral(">>"), QStringLiteral("Last entry"), this)),
      m_limitCheck(new QCheckBox(QStringLiteral("Limit:"), this)),
      m_limitEdit(new QLineEdit(this)),
      m_set(StripButton(QStringLiteral("&Set"), QStringLiteral("Apply the limit value"), this)),
      m_note(StripButton(QStringLiteral("&Note"), QStringLiteral("Add a note"), this)),
      m_disk(new QCheckBox(QStringLiteral("&Disk"), this)) {
    setObjectName(QStringLiteral("CLogWindowView"));
    // The font is set on the model before the list control exists: the control's constructor takes
    // its own font from the model, and so do its row height and its delegate.
    m_model->SetFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_listCtrl = new CTraceListCtrl(*m_model, this);

    m_first->setObjectName(QStringLiteral("first"));
    m_previous->setObjectName(QStringLiteral("previous"));
    m_next->setObjectName(QStringLiteral("next"));
    m_last->setObjectName(QStringLiteral("last"));
    m_limitCheck->setObjectName(QStringLiteral("limit"));
    m_limitEdit->setObjectName(QStringLiteral("limitValue"));
    m_set->setObjectName(QStringLiteral("set"));
    m_note->setObjectName(QStringLiteral("note"));
    m_disk->setObjectName(QStringLiteral("disk"));
    m_limitCheck->setToolTip(QStringLiteral("Limit the number of entries"));
    m_limitEdit->setToolTip(QStringLiteral("The largest number of entries (at least 20)"));
    m_disk->setToolTip(QStringLiteral("Append new entries to the log file"));

    // The arrows are narrow buttons of one width, wide enough for the widest of them.
    const int arrowWidth =
        std::max(m_first->fontMetrics().horizontalAdvance(QStringLiteral(">>")) + 24,
                 m_first->sizeHint().height() + 8);
    // With ">>" 14 px wide and a button height hint of 23, every arrow gets max(14 + 24, 23 + 8) =
    // 38 px. The height term keeps the buttons wider than they are tall in large fonts.
    for (QPushButton* arrow : {m_first, m_previous, m_next, m_last}) {
        arrow->setFixedWidth(arrowWidth);
    }
    // The edit is the width of ten digits plus 12 px for its frame.
    m_limitEdit->setFixedWidth(m_limitEdit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 10 +
                               12);

    auto* strip = new QHBoxLayout;
    strip->setSpacing(4);
    strip->addWidget(m_first);
    strip->addWidget(m_previous);
    strip->addWidget(m_next);
    strip->addWidget(m_last);
    strip->addSpacing(12);
    strip->addWidget(m_limitCheck);
    strip->addWidget(m_limitEdit);
    strip->addWidget(m_set);
    strip->addSpacing(12);
    strip->addWidget(m_note);
    strip->addSpacing(12);
    strip->addWidget(m_disk);
    // The stretch takes all spare width, so the controls stay packed to the left.
    strip->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addLayout(strip);
    // Stretch factor 1 gives the list all the height the strip doesn't need.
    layout->addWidget(m_listCtrl, 1);

    connect(m_first, &QPushButton::clicked, this, &CLogWindowView::OnFirst);
    connect(m_previous, &QPushButton::clicked, this, &CLogWindowView::OnPrevious);
    connect(m_next, &QPushButton::clicked, this, &CLogWindowView::OnNext);
    connect(m_last, &QPushButton::clicked, this, &CLogWindowView::OnLast);
    // clicked rather than toggled: setChecked, as called from OnSet, emits no clicked, so it never
    // calls back into EnableLimit. The same holds for the disk box below.
    connect(m_limitCheck, &QCheckBox::clicked, this, &CLogWindowView::OnLimitClicked);
    connect(m_set, &QPushButton::clicked, this, &CLogWindowView::OnSet);
    // Enter in the edit applies the value just as the Set button does.
    connect(m_limitEdit, &QLineEdit::returnPressed, this, &CLogWindowView::OnSet);
    connect(m_note, &QPushButton::clicked, this, &CLogWindowView::OnNote);
    connect(m_disk, &QCheckBox::clicked, this, &CLogWindowView::OnDiskClicked);

    connect(m_model.get(), &CTraceListModel::listChanged, this, &CLogWindowView::ScheduleRefresh);
    connect(m_listCtrl->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CLogWindowView::ScheduleRefresh);
    connect(m_listCtrl->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CLogWindowView::ScheduleRefresh);
    // Scroll signals count as well, because the enabling of the First and Last buttons depends on
    // which part of the list is visible.
    connect(m_listCtrl->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CLogWindowView::ScheduleRefresh);
    connect(m_listCtrl->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &CLogWindowView::ScheduleRefresh);

    // Each action is stored under its command number. RefreshControls looks the File and Edit
    // commands up in m_actions, so each of them must be added before the first refresh at the end
    // of this constructor.
    AddAction(kCmdLogSave, QStringLiteral("&Save"), QKeySequence::Save,
              &CLogWindowView::OnFileSave);
    AddAction(kCmdLogSaveAs, QStringLiteral("Save &As..."), {}, &CLogWindowView::OnFileSaveAs);
    AddAction(kCmdLogPrint, QStringLiteral("&Print..."), QKeySequence::Print,
              &CLogWindowView::OnFilePrint);
    AddAction(kCmdLogCut, QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X),
              &CLogWindowView::OnEditCut);
    AddAction(kCmdLogCopy, QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C),
              &CLogWindowView::OnEditCopy);
    AddAction(kCmdLogDelete, QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete),
              &CLogWindowView::OnEditDelete);
    AddAction(kCmdLogClear, QStringLiteral("Clear"), {}, &CLogWindowView::OnEditClear);
    AddAction(kCmdLogSelectAll, QStringLiteral("Select &All"), QKeySequence(Qt::CTRL | Qt::Key_A),
              &CLogWindowView::OnEditSelectAll);
    AddAction(kCmdTestComment, QStringLiteral("&Comment"), {}, &CLogWindowView::OnTestComment);
    AddAction(kCmdTestDataBinary, QStringLiteral("&Data (binary)"), {},
              &CLogWindowView::OnTestDataBinary);
    AddAction(kCmdTestDataString, QStringLiteral("Data (&String)"), {},
              &CLogWindowView::OnTestDataString);
    AddAction(kCmdTestError, QStringLiteral("&Error"), {}, &CLogWindowView::OnTestError);
    AddAction(kCmdTestFormatError, QStringLiteral("&FormatError"), {},
              &CLogWindowView::OnTestFormatError);
    AddAction(kCmdTestFormatMessage, QStringLiteral("Format&Message"), {},
              &CLogWindowView::OnTestFormatMessage);

    // Whenever the list calls this with a file name, the name is written to the TraceLogFileName
    // setting, which OnInitialUpdate reads back.
    m_list.SetFileNameStore([this](const std::string& fileName) {
        Settings::TraceLogFileName.Write(m_app.SettingsStore(), fileName);
    });
    // The list asks for a path through this callback. It gets the chosen file, or nullopt when the
    // user cancels or chooses nothing.
    m_list.SetSaveDialog([this](const std::string& title, const std::string& defaultExt,
                                const std::string& filter,
                                const std::string& proposal) -> std::optional<std::string> {
        // Parented to the top-level window, so the dialog is modal over the whole frame.
        QFileDialog dialog(window(), ToQt(title));
        dialog.setObjectName(QStringLiteral("saveTraceLog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        QString suffix = ToQt(defaultExt);
        // QFileDialog takes the default suffix without its dot, so ".txt" becomes "txt".
        if (suffix.startsWith(QLatin1Char('.'))) {
            suffix.remove(0, 1);
        }
        dialog.setDefaultSuffix(suffix);
        dialog.setNameFilters(ToNameFilters(filter));
        if (!proposal.empty()) {
            dialog.selectFile(ToQt(proposal));
        }
        // selectedFiles() is tested for emptiness before front() is taken.
        if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return FromQt(dialog.selectedFiles().front());
    });

    // Sets the first enabled states before any setting or event has been applied.
    RefreshControls();
}

CLogWindowView::~CLogWindowView() {
    // Stop the events first, then the list's view, then the model: each uses the next.
    m_sink.reset();
    // Deleted here rather than by QWidget's destructor, which runs only after the members, m_model
    // included, are destroyed. Left to QWidget, the control would outlive the model it refers to.
    delete m_listCtrl;
    m_listCtrl = nullptr;
}

void CLogWindowView::OnInitialUpdate() {
    // "Trace Log" is the title when the resource string can't be loaded.
    window()->setWindowTitle(
        ToQt(LoadResourceString(kIdsTraceLogTitle).value_or(std::string("Trace Log"))));
    ISettingsStore& store = m_app.SettingsStore();
    // The setting, or the application's default when it was never written, decides both the check
    // box and the list's disk mode.
    const bool bDesired = Settings::LogToDisk.Read(store, m_app.m_bLogToDiskDefault);
    m_disk->setChecked(bDesired);
    m_list.SetFileName(Settings::TraceLogFileName.Read(store, m_app.m_strLogFile));
    m_list.SetToDisk(bDesired);
    // The setting is in megabytes and the shift by 20 turns it into bytes: 5 becomes 5 × 1,048,576
    // = 5,242,880. A negative setting is raised to 0 first, so it never becomes a huge unsigned
    // limit.
    m_list.SetDiskLimit(static_cast<uint64_t>(std::max(0, Settings::TraceLogLimitMB.Read(store)))
                        << 20);
    // Attached only after the list's file name, disk mode and disk limit are in place.
    m_sink->Attach();
    RefreshControls();
}

QAction* CLogWindowView::AddAction(int command, const QString& text, const QKeySequence& shortcut,
                                   void (CLogWindowView::*handler)()) {
    auto* action = new QAction(text, this);
    action->setData(command);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
    }
    // The lambda calls the handler through the member pointer and drops the checked argument that
    // triggered passes.
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    // A second action for the same command would replace the first in the hash, while the first
    // stays a child of the view.
    m_actions.insert(command, action);
    return action;
}

void CLogWindowView::ScheduleRefresh() {
    // Many changes can arrive in one turn of the event loop (a burst of events from a worker);
    // the buttons are worked out once for all of them.
    if (!m_bRefreshPosted) {
        m_bRefreshPosted = true;
        // Queued, so the refresh runs once the current signal handling is over and the model and
        // view have settled.
        QMetaObject::invokeMethod(this, &CLogWindowView::RefreshControls, Qt::QueuedConnection);
    }
}

void CLogWindowView::RefreshControls() {
    // Cleared first, because button handlers also call this directly. A refresh still queued then
    // just runs once more.
    m_bRefreshPosted = false;
    const int count = m_list.GetCount();
    const int caret = m_listCtrl->CaretRow();
    const bool bSelection = m_listCtrl->selectionModel()->hasSelection();
    // "<<" stays enabled until row 0 is selected and the view is at the top. With row 0 selected
    // but the list scrolled down, it is still enabled.
    m_first->setEnabled(count > 0 &&
                        (!m_listCtrl->IsRowSelected(0) || !m_listCtrl->IsScrolledToTop()));
    // ">>" needs at least two entries. It is on while the last entry isn't fully visible, or while
    // there is a selection that doesn't include the last entry.
    m_last->setEnabled(count >= 2 && (!m_listCtrl->IsRowFullyVisible(count - 1) ||
                                      (bSelection && !m_listCtrl->IsRowSelected(count - 1))));
    // A negative result means no error entry lies before or after the caret. With no current row
    // the caret passed is -1.
    m_previous->setEnabled(m_model->FindPreviousError(caret) >= 0);
    m_next->setEnabled(m_model->FindNextError(caret) >= 0);
    const bool bLimit = m_limitCheck->isChecked();
    m_limitEdit->setEnabled(bLimit);
    m_set->setEnabled(bLimit);

    m_actions.value(kCmdLogCut)->setEnabled(bSelection);
    m_actions.value(kCmdLogCopy)->setEnabled(bSelection);
    m_actions.value(kCmdLogDelete)->setEnabled(bSelection);
    m_actions.value(kCmdLogClear)->setEnabled(count > 0);
    m_actions.value(kCmdLogSelectAll)->setEnabled(count > 0);
    // Save needs unsaved changes as well as entries, while Save As needs only entries. Print and
    // the Tests commands are never disabled here.
    m_actions.value(kCmdLogSave)->setEnabled(count > 0 && m_list.IsModified());
    m_actions.value(kCmdLogSaveAs)->setEnabled(count > 0);
}

void CLogWindowView::OnFirst() {
    if (m_list.GetCount() > 0) {
        // Selects and scrolls only when the list has entries; an empty list changes nothing but
        // the button states.
        m_listCtrl->scrollToTop();
        m_listCtrl->SelectOnly(0);
    }
    // Refreshed at once, since the button states depend on the new selection and scroll position.
    RefreshControls();
}

void CLogWindowView::OnPrevious() {
    // The search starts from the caret row, which is -1 when there is none.
    const int row = m_model->FindPreviousError(m_listCtrl->CaretRow());
    if (row >= 0) {
        m_listCtrl->SelectOnly(row);
    }
    RefreshControls();
}

void CLogWindowView::OnNext() {
    const int row = m_model->FindNextError(m_listCtrl->CaretRow());
    if (row >= 0) {
        m_listCtrl->SelectOnly(row);
    }
    RefreshControls();
}

void CLogWindowView::OnLast() {
    if (m_list.GetCount() > 0) {
        m_listCtrl->SelectOnly(m_list.GetCount() - 1);
        // After the selection, scrollToBottom moves the bar to its maximum, so the view ends
        // exactly at the last row, whatever scrolling SelectOnly did.
        m_listCtrl->scrollToBottom();
    }
    RefreshControls();
}

void CLogWindowView::OnLimitClicked(bool bChecked) {
    // Only switches the limit on or off; the value in the edit takes effect through Set.
    m_list.EnableLimit(bChecked);
    RefreshControls();
}

int CLogWindowView::LimitFromText(const QString& text) {
    // Latin-1 is enough: strtoll looks only at leading white space, a sign and ASCII digits, and
    // stops at the first other character. "42abc" gives 42, while "abc" and "" give 0.
    // "99999999999" overflows to LLONG_MAX and is clamped to INT_MAX.
    const QByteArray bytes = text.toLatin1();
    errno = 0;
    const long long value = std::strtoll(bytes.constData(), nullptr, 10);
    // Numbers beyond the range of the limit mean its largest (or smallest) value.
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

void CLogWindowView::OnSet() {
    if (!m_limitCheck->isChecked()) {
        return;
    }
    const int value = LimitFromText(m_limitEdit->text());
    // 0, from no digits or an explicit zero, leaves the limit as it was.
    if (value != 0) {
        m_list.SetLimit(value);
        // A negative value switches the limit off: the box says so.
        m_limitCheck->setChecked(m_list.IsLimitEnabled());
    }
    // The list may have raised the value to its minimum: the edit shows the limit in force.
    if (m_list.IsLimitEnabled()) {
        m_limitEdit->setText(QString::number(m_list.GetLimit()));
    }
    RefreshControls();
}

void CLogWindowView::OnNote() {
    CTraceNoteDlg dialog(this);
    if (ExecModal(dialog) == QDialog::Accepted) {
        QString note = dialog.m_strNote;
        // Trailing white space, newlines included, is cut. A note of nothing but white space adds
        // no entry.
        while (!note.isEmpty() && note.back().isSpace()) {
            note.chop(1);
        }
        // Added to the list itself, not through the logger: a note is the user's own entry and
        // is kept even while recording is switched off.
        if (!note.isEmpty()) {
            m_list.AddEvent(std::make_unique<TraceNote>(-1, FromQt(note)));
        }
    }
    RefreshControls();
}

void CLogWindowView::OnDiskClicked(bool bChecked) {
    // When SetDiskMode returns false, the box is forced off and the setting is not written.
    if (m_list.SetDiskMode(bChecked)) {
        Settings::LogToDisk.Write(m_app.SettingsStore(), bChecked);
    } else {
        m_disk->setChecked(false);
    }
    RefreshControls();
}

void CLogWindowView::OnFileSave() {
    // The program's disk log holds earlier runs as well: writing this run's list over it would
    // lose them, so a save there asks for a file of its own.
    m_list.SaveLog(m_list.GetFileName() != m_app.m_strLogFile);
    RefreshControls();
}

void CLogWindowView::OnFileSaveAs() {
    // "Save As" always asks where to.
    m_list.SaveLog(false);
    RefreshControls();
}

void CLogWindowView::SetUpPrintDialog(QPrintDialog& dialog) const {
    const size_t selected = m_listCtrl->SelectedRows().size();
    // Entries are printed whole; there are no page numbers to choose from.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    // With 0 or 1 selected entries there is no Selection choice. With 2 to 10 it is offered but
    // All is preselected, and with 11 or more Selection is preselected.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, selected >= 2);
    dialog.setPrintRange(selected > 10 ? QAbstractPrintDialog::Selection
                                       : QAbstractPrintDialog::AllPages);
}

void CLogWindowView::OnFilePrint() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    SetUpPrintDialog(dialog);
    if (ExecModal(dialog) == QDialog::Accepted) {
        // Only the range chosen in the dialog decides between the selection and every entry.
        PrintEntries(printer, dialog.printRange() == QAbstractPrintDialog::Selection);
    }
}

bool CLogWindowView::PrintEntries(QPrinter& printer, bool bSelectionOnly) const {
    std::vector<int> rows;
    if (bSelectionOnly) {
        rows = m_listCtrl->SelectedRows();
    } else {
        // Every row, in order from 0 to count - 1.
        rows.resize(static_cast<size_t>(m_list.GetCount()));
        for (int row = 0; row < m_list.GetCount(); ++row) {
            rows[static_cast<size_t>(row)] = row;
        }
    }
    printer.setDocName(QString::fromLatin1(kAppTitle));
    // With a full page the coordinates start at the paper's edge, so the margin below is measured
    // from there.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QFontMetrics metrics = painter.fontMetrics();
    // resolution() is in dots per inch, so at 1200 dpi the margin is 600 device pixels.
    const int margin = printer.resolution() / 2;  // half an inch
    const int lineHeight = metrics.lineSpacing();
    const int bottom = printer.height() - margin;
    int y = margin;
    for (const int row : rows) {
        // A new page starts when the next line would cross the bottom margin. The y > margin test
        // keeps a line that can't fit even on a fresh page from producing an empty page.
        if (y + lineHeight > bottom && y > margin) {
            printer.newPage();
            y = margin;
        }
        // The baseline at y + ascent puts the top of the line at y. Each entry prints as one line
        // from GetLine, without wrapping.
        painter.drawText(margin, y + metrics.ascent(), ToQt(m_list.GetEvent(row).GetLine()));
        y += lineHeight;
    }
    // The result is whether the painter could finish the job.
    return painter.end();
}

bool CLogWindowView::Copy() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return false;
    }
    // The selected rows' lines, in the ascending order that SelectedRows gives.
    clipboard->setText(ToQt(m_list.GetLinesText(m_listCtrl->SelectedRows())));
    return true;
}

void CLogWindowView::OnEditCopy() {
    Copy();
}

void CLogWindowView::OnEditCut() {
    // Cut deletes only when the text could be put on the clipboard.
    if (Copy()) {
        OnEditDelete();
    }
}

void CLogWindowView::OnEditDelete() {
    // SelectedRows gives each selected row once, in ascending order.
    m_list.Delete(m_listCtrl->SelectedRows());
    RefreshControls();
}

void CLogWindowView::OnEditClear() {
    m_list.Clear();
    RefreshControls();
}

void CLogWindowView::OnEditSelectAll() {
    m_listCtrl->selectAll();
    RefreshControls();
}

// The Tests menu records through the logger like any other part of the program, so the
// entries respect the logging switch.

void CLogWindowView::OnTestComment() {
    if (g_bEnableLog) {
        g_Logger.AddEvent(std::make_unique<TraceComment>(-1, kIdsSampleComment));
    }
}

void CLogWindowView::OnTestDataBinary() {
    if (g_bEnableLog) {
        // sizeof counts the terminating null, so 1 is taken off to record just the characters.
        g_Logger.AddEvent(std::make_unique<TraceData>(-1, kSampleData, sizeof kSampleData - 1));
    }
}

void CLogWindowView::OnTestDataString() {
    if (g_bEnableLog) {
        // Without a length, this is the string form of the same sample data.
        g_Logger.AddEvent(std::make_unique<TraceData>(-1, kSampleData));
    }
}

void CLogWindowView::OnTestError() {
    if (g_bEnableLog) {
        // Two error entries: a separator line, then the sample error.
        g_Logger.AddEvent(std::make_unique<TraceError>(-1, std::string(kErrorSeparator)));
        g_Logger.AddEvent(std::make_unique<TraceError>(-1, kIdsSampleError));
    }
}

void CLogWindowView::OnTestFormatError() {
    // Counted even while logging is off, so the number in the message keeps rising. The first call
    // uses the singular format, every later one the plural.
    ++m_nFormatErrorCount;
    if (g_bEnableLog) {
        const StringId format = m_nFormatErrorCount == 1 ? kIdsTestedTime : kIdsTestedTimes;
        g_Logger.AddEvent(std::make_unique<TraceFormatError>(-1, format, m_nFormatErrorCount));
    }
}

void CLogWindowView::OnTestFormatMessage() {
    if (g_bEnableLog) {
        g_Logger.AddEvent(std::make_unique<TraceError>(-1, kIdsFormatAccessDenied));
        // An explanatory error entry comes first, then an entry built from the platform's
        // access-denied code.
        g_Logger.AddEvent(std::make_unique<TraceFormatMessage>(-1, kAccessDeniedCode));
    }
}
