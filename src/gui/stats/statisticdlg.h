#pragma once

#include <QDialog>
#include <QString>

#include <memory>

#include "base/stats/statistics.h"

class QTextBrowser;
class QUrl;
class CQtFilterDialog;

// The statistics window of one file: computes the statistics, writes the report Stat.html and
// shows it. The report's "app:" links are not followed: they come back as commands that order
// or filter the word list, after which the page is read again from disk.
class CStatiscticDlg final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CStatiscticDlg)

public:
    CStatiscticDlg(const QString& fileName, QWidget* parent = nullptr);
    ~CStatiscticDlg() override;

    // Runs a report command as a click on "app:<command>" does.
    void OnReportCommand(const QString& command);

    CStatistics& Statistics() { return *m_stats; }
    QTextBrowser* View() const { return m_view; }
    // Where the report is written; the program folder's Stat.html unless set before Build().
    void SetReportPath(const QString& path);

    // Counts the file and lays out its report, once; the window then shows it. False when
    // there is nothing to show (no lines, unreadable, or the report could not be written): the
    // user has been told why, and the window is not to be opened.
    bool Build();

private:
    void OnAnchorClicked(const QUrl& url);
    void ShowReport();

    std::unique_ptr<CStatistics> m_stats;
    std::unique_ptr<CQtFilterDialog> m_filterDialog;
    QTextBrowser* m_view = nullptr;
    bool m_built = false;
};

// The statistics window that is open, or null.
extern CStatiscticDlg* g_pStatDlg;
