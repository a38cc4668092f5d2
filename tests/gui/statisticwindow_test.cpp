// The statistics window's tabs: the word and symbol tables (sorting, filtering, copy, saving),
// the report laid out only when wanted, the count that closing stops, "Find" started from a word,
// and the memory given back when the window closes.

#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QtTest>

#include <string>
#include <vector>

#include "base/io/linebuffer.h"
#include "base/tools/externaltool.h"
#include "gui/common/qtports.h"
#include "gui/mainwnd/historycombo.h"
#include "gui/ops/findresultswindow.h"
#include "gui/stats/statisticdlg.h"
#include "gui/stats/statstablemodel.h"
#include "guitestutil.h"

using guitest::Environment;
using Kind = CStatsTableModel::Kind;
using Match = CStatsTableModel::Match;

namespace {

class RecordingLauncher final : public ILauncher {
public:
    bool Open(const std::string& command, const std::vector<std::string>&) override {
        commands.push_back(command);
        return true;
    }
    std::vector<std::string> commands;
};

// Counts (every occurrence / as a word): cat 3/2, catalog 1/1, Dog 1/1, a 4/1... see kText.
constexpr const char* kText = "cat Dog catalog\r\ncat a bird\r\n";

std::string Column0(const CStatsTableModel& model) {
    std::string texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        texts += model.TextAt(row) + ' ';
    }
    return texts;
}

}  // namespace

class StatisticWindowTest : public QObject {
    Q_OBJECT

private:
    // A window of the statistics of `text`, counted and shown.
    static std::unique_ptr<CStatiscticDlg> Window(Environment& env, const std::string& text) {
        testutil::WriteFile(env.Path("in.txt"), text);
        auto dialog = std::make_unique<CStatiscticDlg>(QString::fromStdString(env.Path("in.txt")),
                                                       env.Frame());
        dialog->SetReportPath(QString::fromStdString(env.Path("Stat.html")));
        if (!dialog->Build()) {
            return nullptr;
        }
        return dialog;
    }

private slots:
    void wordsTableSortsByEachColumn_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("ascending");
        QTest::addColumn<QString>("descending");
        // cat: 3 occurrences, 2 as a word; catalog 1/1; Dog 1/1; a 4 (in cat, catalog, a)/1;
        // bird 1/1. Equal values keep the list's order (first appearance) both ways.
        QTest::newRow("word") << int(CStatsTableModel::kWord)
                              << QStringLiteral("Dog a bird cat catalog ")
                              << QStringLiteral("catalog cat bird a Dog ");
        QTest::newRow("count") << int(CStatsTableModel::kCount)
                               << QStringLiteral("Dog catalog bird cat a ")
                               << QStringLiteral("a cat Dog catalog bird ");
        QTest::newRow("whole count")
            << int(CStatsTableModel::kWholeCount) << QStringLiteral("Dog catalog a bird cat ")
            << QStringLiteral("cat Dog catalog a bird ");
        QTest::newRow("share") << int(CStatsTableModel::kWordShare)
                               << QStringLiteral("Dog catalog a bird cat ")
                               << QStringLiteral("cat Dog catalog a bird ");
        QTest::newRow("length") << int(CStatsTableModel::kLength)
                                << QStringLiteral("a cat Dog bird catalog ")
                                << QStringLiteral("catalog bird cat Dog a ");
        // Ranks by whole count, ties by the text's bytes: cat, Dog, a, bird, catalog.
        QTest::newRow("rank") << int(CStatsTableModel::kWordRank)
                              << QStringLiteral("cat Dog a bird catalog ")
                              << QStringLiteral("catalog bird a Dog cat ");
    }
    void wordsTableSortsByEachColumn() {
        QFETCH(int, column);
        QFETCH(QString, ascending);
        QFETCH(QString, descending);
        Environment env;
        QVERIFY(env.Start());
        const auto window = Window(env, kText);
        QVERIFY(window);
        CStatsTableModel& model = *window->Model(Kind::Words);
        QCOMPARE(QString::fromStdString(Column0(model)),
                 QStringLiteral("cat Dog catalog a bird "));  // the list's order at first
        window->Table(Kind::Words)->sortByColumn(column, Qt::AscendingOrder);
        QCOMPARE(QString::fromStdString(Column0(model)), ascending);
        window->Table(Kind::Words)->sortByColumn(column, Qt::DescendingOrder);
        QCOMPARE(QString::fromStdString(Column0(model)), descending);
    }

    void wordsTableShowsBothCountsShareLengthAndRank() {
        Environment env;
        QVERIFY(env.Start());
        const auto window = Window(env, kText);
        QVERIFY(window);
        const CStatsTableModel& model = *window->Model(Kind::Words);
        const auto cell = [&](int row, int column) {
            return model.data(model.index(row, column)).toString();
        };
        QCOMPARE(model.headerData(CStatsTableModel::kWholeCount, Qt::Horizontal).toString(),
                 QStringLiteral("Whole count"));
        // cat: 3 occurrences, 2 of them as a word, of 6 words.
        QCOMPARE(cell(0, CStatsTableModel::kCount), QStringLiteral("3"));
        QCOMPARE(cell(0, CStatsTableModel::kWholeCount), QStringLiteral("2"));
        QCOMPARE(cell(0, CStatsTableModel::kWordShare), QStringLiteral("33.3333"));
        QCOMPARE(cell(0, CStatsTableModel::kLength), QStringLiteral("3"));
        QCOMPARE(cell(0, CStatsTableModel::kWordRank), QStringLiteral("1"));
        // The symbols: c, a, t, space, D ... with their shares of all characters.
        const CStatsTableModel& symbols = *window->Model(Kind::Symbols);
        QCOMPARE(symbols.TextAt(0), std::string("c"));
        QCOMPARE(symbols.data(symbols.index(0, CStatsTableModel::kSymbolCount)).toString(),
                 QStringLiteral("3"));
    }

    void filterMatchesAsChosenIgnoringCase_data() {
        QTest::addColumn<int>("match");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rows");
        QTest::newRow("contains") << int(Match::Contains) << QStringLiteral("AT")
                                  << QStringLiteral("cat catalog ");
        QTest::newRow("starts with")
            << int(Match::StartsWith) << QStringLiteral("d") << QStringLiteral("Dog ");
        QTest::newRow("ends with")
            << int(Match::EndsWith) << QStringLiteral("G") << QStringLiteral("Dog catalog ");
        QTest::newRow("regular expression")
            << int(Match::RegularExpression) << QStringLiteral("^[a-c].{2}$")
            << QStringLiteral("cat ");
        QTest::newRow("empty keeps all")
            << int(Match::Contains) << QString() << QStringLiteral("cat Dog catalog a bird ");
    }
    void filterMatchesAsChosenIgnoringCase() {
        QFETCH(int, match);
        QFETCH(QString, text);
        QFETCH(QString, rows);
        Environment env;
        QVERIFY(env.Start());
        const auto window = Window(env, kText);
        QVERIFY(window);
        window->MatchCombo(Kind::Words)->setCurrentIndex(match);
        window->FilterEdit(Kind::Words)->setText(text);
        window->ApplyFilter(Kind::Words);  // what the pause in typing does
        QCOMPARE(QString::fromStdString(Column0(*window->Model(Kind::Words))), rows);
    }

    // Letters beyond ASCII match in any case, and ß matches the ss it folds to.
    void filterFoldsCaseBeyondAscii() {
        Environment env;
        QVERIFY(env.Start());
        const auto window = Window(env, "Straße STRASSE Äpfel apfel\n");
        QVERIFY(window);
        window->FilterEdit(Kind::Words)->setText(QStringLiteral("ss"));
        window->ApplyFilter(Kind::Words);
        QCOMPARE(QString::fromStdString(Column0(*window->Model(Kind::Words))),
                 QStringLiteral("Straße STRASSE "));
        window->MatchCombo(Kind::Words)->setCurrentIndex(int(Match::StartsWith));
        window->FilterEdit(Kind::Words)->setText(QStringLiteral("äP"));
        window->ApplyFilter(Kind::Words);
        QCOMPARE(QString::fromStdString(Column0(*window->Model(Kind::Words))),
                 QStringLiteral("Äpfel "));
    }

    void aBrokenRegularExpressionKeepsTheRows() {
        Environment env;
        QVERIFY(env.Start());
        const auto window = Window(env, kText);
        QVERIFY(window);
        window->FilterEdit(Kind::Words)->setText(QStringLiteral("cat"));
        window->ApplyFilter(Kind::Words);
        window->MatchCombo(Kind::Words)->setCurrentIndex(int(Match::RegularExpression));
        window->FilterEdit(Kind::Words)->setText(QStringLiteral("cat("));
        window->ApplyFilter(Kind::Words);
        QCOMPARE(Column0(*window->Model(Kind::Words)), std::string("cat catalog "));
        QVERIFY(!window->FilterEdit(Kind::Words)->toolTip().isEmpty());
    }

    // What is saved is what is shown: the filtered rows in the chosen column's order.
    void savedTableHoldsTheShownRowsInTheirOrder() {
        Environment env;
        QVERIFY(env.Start());
        const auto window = Window(env, kText);
        QVERIFY(window);
        window->FilterEdit(Kind::Words)->setText(QStringLiteral("cat"));
        window->ApplyFilter(Kind::Words);
        window->Table(Kind::Words)->sortByColumn(CStatsTableModel::kLength, Qt::DescendingOrder);
        const std::string csv = env.Path("words.csv");
        QVERIFY(window->SaveTable(Kind::Words, QString::fromStdString(csv), TableFormat::Csv));
        QCOMPARE(testutil::ReadFile(csv), std::string("word,count,whole_count,share,length,rank\n"
                                                      "catalog,1,1,16.6667,7,5\n"
                                                      "cat,3,2,33.3333,3,1\n"));

        // Through the file dialog: the name's extension chooses the format.
        const std::string json = env.Path("symbols.json");
        env.modals.Expect<QFileDialog>([&](QFileDialog& dialog) {
            guitest::ChooseFile(dialog, QString::fromStdString(json));
        });
        window->OnSaveTable(Kind::Symbols);
        QVERIFY(env.modals.AllAnswered());
        const std::string saved = testutil::ReadFile(json);
        QVERIFY(saved.rfind("[\n{\"symbol\":\"c\",\"count\":3,", 0) == 0);

        // A folder that does not exist: said so, nothing written.
        QVERIFY(!window->SaveTable(Kind::Words, QString::fromStdString(env.Path("no/words.csv")),
                                   TableFormat::Csv));
        QCOMPARE(env.messages.back(), "Can't save file " + env.Path("no/words.csv"));
    }

    // What a person sees first: a click on "Count" brings the most frequent word up, counts
    // read with their thousands grouped, and the space is a mark, not an empty cell.
    void countsReadAtAGlance() {
        Environment env;
        QVERIFY(env.Start());
        std::string text = "dog bird\r\n";
        for (int i = 0; i < 1200; ++i) {
            text += "cat ";
        }
        const auto window = Window(env, text + "\r\n");
        QVERIFY(window);
        window->Tabs()->setCurrentIndex(CStatiscticDlg::kWordsTab);
        QVERIFY(guitest::ShowAndSettle(*window));
        QHeaderView* header = window->Table(Kind::Words)->horizontalHeader();
        const auto clickHeader = [header](int column) {
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                       header->height() / 2));
        };
        const CStatsTableModel& model = *window->Model(Kind::Words);
        QCOMPARE(model.TextAt(0), std::string("dog"));  // the list's order at first
        clickHeader(CStatsTableModel::kCount);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(model.TextAt(0), std::string("cat"));
        QCOMPARE(model.data(model.index(0, CStatsTableModel::kCount)).toString(),
                 QStringLiteral("1,200"));
        QCOMPARE(model.data(model.index(0, CStatsTableModel::kWholeCount)).toString(),
                 QStringLiteral("1,200"));
        clickHeader(CStatsTableModel::kCount);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QVERIFY(model.TextAt(0) != "cat");
        // The word column still starts from A.
        clickHeader(CStatsTableModel::kWord);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(model.TextAt(0), std::string("bird"));

        const CStatsTableModel& symbols = *window->Model(Kind::Symbols);
        int space = -1;
        for (int row = 0; row < symbols.rowCount(); ++row) {
            if (symbols.TextAt(row) == " ") {
                space = row;
            }
        }
        QVERIFY(space >= 0);
        QCOMPARE(symbols.data(symbols.index(space, CStatsTableModel::kSymbol)).toString(),
                 QString(QChar(0x2423)));
        QCOMPARE(symbols.data(symbols.index(space, CStatsTableModel::kSymbolCount)).toString(),
                 QStringLiteral("1,201"));
    }

    void copyGivesTheSelectedRowsAsTabSeparatedText() {
        Environment env;
        QVERIFY(env.Start());
        const auto window = Window(env, kText);
        QVERIFY(window);
        QTableView* table = window->Table(Kind::Words);
        const CStatsTableModel& model = *window->Model(Kind::Words);
        table->selectionModel()->select(model.index(2, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->selectionModel()->select(model.index(0, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window->CopySelectedRows(Kind::Words);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("word\tcount\twhole_count\tshare\tlength\trank\n"
                                "cat\t3\t2\t33.3333\t3\t1\n"
                                "catalog\t1\t1\t16.6667\t7\t5\n"));
    }

    // The report's links order and filter the word list; the table shows the list as they left
    // it.
    void reportCommandsReorderTheTable() {
        Environment env;
        QVERIFY(env.Start());
        const auto window = Window(env, kText);
        QVERIFY(window);
        QCOMPARE(window->Tabs()->currentIndex(), int(CStatiscticDlg::kReportTab));
        QVERIFY(window->View());
        emit window->View()->anchorClicked(QUrl(QStringLiteral("app:0")));
        window->WaitForReport();
        QCOMPARE(Column0(*window->Model(Kind::Words)), std::string("Dog a bird cat catalog "));
    }

    // A report of megabytes would take a minute and gigabytes to lay out: the window opens on
    // the words, and the report's tab shows its first rows and how many more there are; its
    // links still order and filter the whole list, and the browser gets all of it.
    void aLargeReportShowsItsFirstRowsAndTheBrowserAll() {
        Environment env;
        QVERIFY(env.Start());
        RecordingLauncher launcher;
        env.app->SetLauncher(&launcher);
        constexpr int kWords = 200000;
        std::string text;
        char word[16];
        for (int k = 0; k < kWords; ++k) {
            // Of one length: no word is found inside another, each counts once.
            std::snprintf(word, sizeof word, "w%06d", k);
            text += word;
            text += k % 10 == 9 ? "\r\n" : " ";
        }
        text += "w199999 w199999\r\n";  // the most frequent word is the last to appear
        const auto window = Window(env, text);
        QVERIFY(window);
        QVERIFY(QFileInfo(QString::fromStdString(env.Path("Stat.html"))).size() >
                CStatiscticDlg::kLargeReportBytes);
        QCOMPARE(window->Tabs()->currentIndex(), int(CStatiscticDlg::kWordsTab));
        QVERIFY(!window->findChild<QTextBrowser*>(QStringLiteral("report")));
        QCOMPARE(window->Model(Kind::Words)->rowCount(), kWords);

        window->Tabs()->setCurrentIndex(CStatiscticDlg::kReportTab);
        QTextBrowser* report = window->findChild<QTextBrowser*>(QStringLiteral("report"));
        QVERIFY(report);
        const auto page = [&] { return report->toPlainText(); };
        QVERIFY(page().contains(QStringLiteral("w000499")));
        QVERIFY(!page().contains(QStringLiteral("w000500")));
        QVERIFY(!page().contains(QStringLiteral("w199999")));
        QVERIFY(page().contains(QStringLiteral("and 199,500 more words")));
        QVERIFY(window->findChild<QLabel*>(QStringLiteral("reportNote"))
                    ->text()
                    .contains(QStringLiteral("the first 500 of 200,000 words")));

        // "on amount" twice: the most frequent first, although it was the last of the list.
        emit report->anchorClicked(QUrl(QStringLiteral("app:1")));
        emit report->anchorClicked(QUrl(QStringLiteral("app:1")));
        QVERIFY(window->IsReportBusy());
        window->WaitForReport();
        QVERIFY(page().contains(QStringLiteral("w199999")));
        QCOMPARE(window->Statistics().GetShownWords().front().strWord, std::string("w199999"));
        QCOMPARE(window->Model(Kind::Words)->TextAt(0), std::string("w199999"));

        // The browser gets the whole report, in the order the links left it.
        window->findChild<QPushButton*>(QStringLiteral("openInBrowser"))->click();
        window->WaitForReport();
        const std::string whole = FromQt(window->BrowserReportPath());
        QCOMPARE(launcher.commands, std::vector<std::string>{whole});
        const std::string html = testutil::ReadFile(whole);
        QVERIFY(html.find(">w000000</b>") != std::string::npos);
        QVERIFY(html.find(">w199999</b>") < html.find(">w000000</b>"));
        QVERIFY(html.find("more words") == std::string::npos);
        QVERIFY(env.messages.empty());
    }

    // The statistics, the lines they were counted from and the models go with the window.
    void aClosedWindowFreesWhatItHeld() {
        Environment env;
        QVERIFY(env.Start());
        auto window = Window(env, kText);
        QVERIFY(window);
        window->Tabs()->setCurrentIndex(CStatiscticDlg::kChartsTab);
        const QPointer<CStatsTableModel> words = window->Model(Kind::Words);
        const QPointer<CStatsTableModel> symbols = window->Model(Kind::Symbols);
        QVERIFY(g_pLines != nullptr);
        window.reset();
        QVERIFY(words.isNull());
        QVERIFY(symbols.isNull());
        QVERIFY(g_pLines == nullptr);
    }

    // Closing the window while it counts stops the count; nothing is said and nothing is shown.
    void closingWhileCountingStops() {
        Environment env;
        QVERIFY(env.Start());
        std::string text;
        for (int k = 0; k < 200000; ++k) {
            text += "line " + std::to_string(k) + "\r\n";
        }
        testutil::WriteFile(env.Path("in.txt"), text);
        CStatiscticDlg window(QString::fromStdString(env.Path("in.txt")), env.Frame());
        window.SetReportPath(QString::fromStdString(env.Path("Stat.html")));
        window.Start();
        window.reject();
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QVERIFY(!window.IsBuilt());
        QVERIFY(!window.Tabs());
        QVERIFY(env.messages.empty());
    }

    // A file without lines says why and the window closes.
    void nothingToCountClosesTheWindow() {
        Environment env;
        QVERIFY(env.Start());
        const auto window = Window(env, "");
        QVERIFY(!window);
        QCOMPARE(env.messages.size(), size_t{1});
        QVERIFY(env.messages.front().rfind("The file is empty", 0) == 0);
    }

    // "Find" from a word of the table: the window closes and the run finds that word without
    // asking for it.
    void findStartsFromAWordOfTheTable() {
        Environment env;
        QVERIFY(env.Start());
        testutil::WriteFile(env.Path("in.txt"), kText);
        env.View()->SourceCombo()->setEditText(QString::fromStdString(env.Path("in.txt")));
        env.View()->TargetCombo()->setEditText(QString::fromStdString(env.Path("out.txt")));
        env.modals.Expect<CStatiscticDlg>([](CStatiscticDlg& window) {
            QVERIFY(window.WaitUntilBuilt());
            emit window.findRequested(QStringLiteral("bird"));
        });
        env.View()->findChild<QPushButton*>(QStringLiteral("sourceStatistic"))->click();
        QVERIFY(env.modals.AllAnswered());
        QVERIFY(env.prompts.empty());
        QCOMPARE(env.messages, std::vector<std::string>{"Operation complete"});
        CFindResultsWindow* results = env.app->QtDialogs().FindResults();
        QVERIFY(results);
        QCOMPARE(results->Model().rowCount(), 1);
        QCOMPARE(results->Model().Row(0).line, 2);
    }
};

QTEST_MAIN(StatisticWindowTest)
#include "statisticwindow_test.moc"
