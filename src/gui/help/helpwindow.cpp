/*
 * Builds one HTML help page from the operations tree, the pages of the Options dialog and the
 * command-line help texts, and shows it in a window with a contents list and a search field.
 * BuildHelpPage appends the sections in that order and records contents entries with their
 * anchors; the window fills its list from those entries and scrolls the browser to an entry's
 * anchor when it is selected. Search goes through FindNext, which wraps to the top once before
 * reporting no match.
 */
#include "gui/help/helpwindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "base/app/basedapp.h"
#include "base/catalogue/catalogue.h"
#include "base/xml/xmlparser.h"
#include "cli/clihelp.h"
#include "gui/common/qtports.h"
#include "gui/common/runwindow.h"
#include "gui/mainwnd/xmltreectrl.h"
#include "gui/settings/settingsdialog.h"

namespace {

QString Escaped(const std::string& text) {
    return ToQt(text).toHtmlEscaped();
}

// A catalogue value, or nothing when the node has none.
std::string Value(const XMLelement& element, const char* name) {
    // The parser's not-found marker becomes an empty string, so callers only test for empty.
    std::string value = element.GetChildValue(name);
    return value == kXmlNotFound ? std::string() : value;
}

// Walks the items depth first; counter numbers the anchors op1, op2 and so on in visit order, so
// each is unique on the page. An item without an element adds nothing itself, but its children are
// still visited.
void AddOperations(const QTreeWidgetItem& item, int depth, HelpPage& page, int& counter) {
    const XMLelement* element = CXMLTreeCtrl::ElementOf(&item);
    if (element) {
        const QString anchor = QStringLiteral("op%1").arg(++counter);
        const std::string operation = Value(*element, "operation");
        const bool folder = operation == kFolderOperation;
        const QString heading = folder ? QStringLiteral("h3") : QStringLiteral("h4");
        page.html += QStringLiteral("<%1><a name=\"%2\"></a>%3</%1>")
                         .arg(heading, anchor, item.text(0).toHtmlEscaped());
        // The operation name is added only when it differs from the item's shown text.
        if (!folder && !operation.empty() && ToQt(operation) != item.text(0)) {
            page.html += QStringLiteral("<p><i>Operation: %1</i></p>").arg(Escaped(operation));
        }
        const std::string tip = Value(*element, "describtion");
        if (!tip.empty()) {
            page.html += QStringLiteral("<p><b>%1</b></p>").arg(Escaped(tip));
        }
        const std::string help = Value(*element, "help");
        if (!help.empty()) {
            page.html += QStringLiteral("<p>%1</p>").arg(Escaped(help));
        }
        // Only top-level items and folders enter the contents, all at indent 1, so deeper
        // operations are reached by scrolling.
        if (depth == 0 || folder) {
            page.contents.append({anchor, item.text(0), 1});
        }
    }
    for (int i = 0; i < item.childCount(); ++i) {
        AddOperations(*item.child(i), depth + 1, page, counter);
    }
}

// The text a field of the options is known by: its label in the form, or its own text.
QString FieldName(const QWidget& field, const QWidget& page) {
    // Lookup order: a button's own text, then the label in the same form row (the field itself or
    // inside a nested layout there), then a label with the field as buddy, then the object name.
    // Mnemonic ampersands are removed.
    if (const auto* button = qobject_cast<const QAbstractButton*>(&field)) {
        return button->text().remove(QLatin1Char('&'));
    }
    if (const auto* form = qobject_cast<const QFormLayout*>(page.layout())) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* fieldItem = form->itemAt(row, QFormLayout::FieldRole);
            QLayoutItem* labelItem = form->itemAt(row, QFormLayout::LabelRole);
            if (!fieldItem || !labelItem || !labelItem->widget()) {
                continue;
            }
            const bool holds =
                fieldItem->widget() == &field ||
                (fieldItem->layout() && fieldItem->layout()->indexOf(&field) >= 0);
            if (const auto* label = qobject_cast<const QLabel*>(labelItem->widget());
                label && holds) {
                return label->text().remove(QLatin1Char('&'));
            }
        }
    }
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        if (label->buddy() == &field) {
            return label->text().remove(QLatin1Char('&'));
        }
    }
    return field.objectName();
}

void AddOptions(CBasedApp& app, HelpPage& page) {
    // The dialog itself says what each setting does: its pages are read, never copied.
    const CSettingPages pages(app);
    page.html += QStringLiteral("<h2><a name=\"options\"></a>Options</h2>"
                                "<p>Tools &gt; Options... keeps these settings.</p>");
    page.contents.append({QStringLiteral("options"), QStringLiteral("Options"), 0});
    for (int i = 0; i < pages.count(); ++i) {
        const QWidget* tab = pages.widget(i);
        const QString anchor = QStringLiteral("options%1").arg(i);
        page.html += QStringLiteral("<h3><a name=\"%1\"></a>%2</h3><dl>")
                         .arg(anchor, pages.tabText(i).toHtmlEscaped());
        page.contents.append({anchor, pages.tabText(i), 1});
        // findChildren also yields nested widgets, so every widget on the page with a tooltip gets
        // an entry, except those whose object name ends in Browse.
        for (const QWidget* field : tab->findChildren<QWidget*>()) {
            if (field->toolTip().isEmpty() || field->objectName().endsWith(QStringLiteral("Browse"))) {
                continue;
            }
            // The tooltip is escaped before its newlines become <br>, so those tags are the only
            // markup that survives.
            page.html += QStringLiteral("<dt><b>%1</b></dt><dd>%2</dd>")
                             .arg(FieldName(*field, *tab).toHtmlEscaped(),
                                  field->toolTip().toHtmlEscaped().replace(
                                      QLatin1Char('\n'), QStringLiteral("<br>")));
        }
        page.html += QStringLiteral("</dl>");
    }
}

}  // namespace

QString ProjectHomePage() {
    return QStringLiteral(VAZERADAV_HOME_PAGE);
}

HelpPage BuildHelpPage(CBasedApp& app, const CXMLTreeCtrl& tree) {
    HelpPage page;
    page.html = QStringLiteral("<h1>Vazeradav</h1><p>Pick a source file and a target file, choose "
                               "an operation in the tree and press Run (F5). Edit &gt; Undo last "
                               "run (Ctrl+Z) puts back what the last run replaced.</p>");
    page.html += QStringLiteral("<h2><a name=\"operations\"></a>Operations</h2>");
    page.contents.append({QStringLiteral("operations"), QStringLiteral("Operations"), 0});
    int counter = 0;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        AddOperations(*tree.topLevelItem(i), 0, page, counter);
    }
    AddOptions(app, page);
    page.html += QStringLiteral("<h2><a name=\"cli\"></a>Command line</h2>"
                                "<p>vazeradav-cli runs the same operations without a window:</p>");
    page.contents.append({QStringLiteral("cli"), QStringLiteral("Command line"), 0});
    // Usage and help share one pre block, escaped so the texts appear as written.
    page.html += QStringLiteral("<pre>%1%2</pre>")
                     .arg(QString::fromUtf8(kCliUsage).toHtmlEscaped(),
                          QString::fromUtf8(kCliHelp).toHtmlEscaped());
    return page;
}

CHelpWindow::CHelpWindow(CBasedApp& app, const CXMLTreeCtrl& tree, QWidget* owner)
    : QWidget(owner, Qt::Window),
      m_contents(new QListWidget(this)),
      m_search(new QLineEdit(this)),
      m_browser(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("CHelpWindow"));
    setWindowTitle(QStringLiteral("Vazeradav Help"));
    // Deleted when closed; a pointer kept to it dangles after that unless it is a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    runwindow::AddCloseKeys(*this);

    const HelpPage page = BuildHelpPage(app, tree);
    m_browser->setObjectName(QStringLiteral("helpText"));
    m_browser->setHtml(page.html);
    // With link opening off, a click on a link neither loads nor follows it inside the browser.
    m_browser->setOpenLinks(false);
    for (const HelpPage::Entry& entry : page.contents) {
        // Four spaces per indent level mark subsections in the list.
        auto* item = new QListWidgetItem(QString(entry.indent * 4, QLatin1Char(' ')) + entry.title,
                                         m_contents);
        item->setData(Qt::UserRole, entry.anchor);
    }
    m_contents->setObjectName(QStringLiteral("helpContents"));
    connect(m_contents, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // The item can be null, for example when the list is cleared.
        if (item) {
            m_browser->scrollToAnchor(item->data(Qt::UserRole).toString());
        }
    });
    m_search->setObjectName(QStringLiteral("helpSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search (Enter finds the next)"));
    m_search->setClearButtonEnabled(true);
    // Enter searches onward from the current cursor, so repeated presses step through the matches.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { FindNext(m_search->text()); });
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Typing searches from the top, so that the first place shows.
        m_browser->moveCursor(QTextCursor::Start);
        FindNext(text);
    });

    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_contents);
    splitter->addWidget(m_browser);
    // The browser takes all extra width; 180 and 620 are only the starting widths.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({180, 620});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(splitter, 1);
    resize(860, 640);
}

bool CHelpWindow::FindNext(const QString& text) {
    // An empty text counts as found without searching, which resets the field's colour.
    bool found = text.isEmpty() || m_browser->find(text);
    if (!found) {
        // Nothing after the cursor: start once more from the top, so only a text absent from the
        // whole page turns the field red.
        m_browser->moveCursor(QTextCursor::Start);
        found = m_browser->find(text);
    }
    m_search->setStyleSheet(found ? QString() : QStringLiteral("QLineEdit { color: #c00000; }"));
    return found;
}
