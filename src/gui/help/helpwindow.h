#pragma once

#include <QWidget>

class CBasedApp;
class CXMLTreeCtrl;
class QLineEdit;
class QListWidget;
class QTextBrowser;

// The help window: the program's own documentation on one page, with its contents beside it
// and a search field above. Every part is built from what the program itself uses, so it cannot
// tell another story:
// - "Operations": the operations tree as the main window shows it, each with its help text and
//   tooltip from Tools.xml;
// - "Options": every setting of the Options dialog, page by page, with its tooltip;
// - "Command line": the usage and help that "vazeradav-cli --help" prints.
// It is owned by the main window, comes to the front, closes with Escape and Ctrl+W, and is
// deleted when closed.
class CHelpWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CHelpWindow)

public:
    CHelpWindow(CBasedApp& app, const CXMLTreeCtrl& tree, QWidget* owner);

    QTextBrowser* Browser() const { return m_browser; }
    QListWidget* Contents() const { return m_contents; }
    QLineEdit* SearchEdit() const { return m_search; }

    // Selects the next place that holds `text` (from the top again after the last one); false,
    // and the field turns red, when there is none.
    bool FindNext(const QString& text);

private:
    QListWidget* m_contents;
    QLineEdit* m_search;
    QTextBrowser* m_browser;
};

// The page of the help window, as HTML: the sections above, each under an anchor, and the
// anchors and titles of the contents list (an indent of 1 for a subsection).
struct HelpPage {
    struct Entry {
        QString anchor;
        QString title;
        int indent = 0;
    };
    QString html;
    QList<Entry> contents;
};
HelpPage BuildHelpPage(CBasedApp& app, const CXMLTreeCtrl& tree);

// The project's page, which "Support" and "Home Page" open.
QString ProjectHomePage();
