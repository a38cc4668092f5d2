// The statistics as data tables: columns, escaping of each format, ordering, ranks and top.

#include "base/stats/statstable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "statsfixture.h"

namespace {

// Each helper gathers a whole table into one string by handing the writer a callback that appends
// every part in turn. Build must run before either helper, since both read the fixture's stats.
class StatsTableTest : public testutil::StatsFixture {
protected:
    std::string Words(const CTableOptions& options) const {
        std::string text;
        WriteWordTable(*stats, options, [&](std::string_view part) { text += part; });
        return text;
    }
    std::string Symbols(const CTableOptions& options) const {
        std::string text;
        WriteSymbolTable(*stats, options, [&](std::string_view part) { text += part; });
        return text;
    }
};

// `a` stands 3 times as a word and occurs 5 times in the text, twice inside `aa`.
constexpr const char* kCounts = "a aa b\na b a\n";

// The words are a, aa and b, six standalone uses in all. Share comes from whole_count: a has 3 of
// 6, which is 50.0000; aa has 1 of 6, which is 16.6667; b has 2 of 6, which is 33.3333. Rank puts
// a first, b second and aa third, whatever the row order.
TEST_F(StatsTableTest, WordsCarryBothCountsTheirShareAndRank) {
    Build(kCounts);
    EXPECT_EQ(Words({}),
              "word,count,whole_count,share,length,rank\n"
              "a,5,3,50.0000,1,1\n"
              "aa,1,1,16.6667,2,3\n"
              "b,2,2,33.3333,1,2\n");
}

// Only the row order changes: each rank stays as in the listed table (aa 3, b 2, a 1), so rank
// does not follow the printed order.
TEST_F(StatsTableTest, ReportCommandsOrderTheTableAsTheyOrderTheReport) {
    Build(kCounts);
    ASSERT_TRUE(stats->ApplyReportCommand("1"));  // on amount, the smaller first
    EXPECT_EQ(Words({}),
              "word,count,whole_count,share,length,rank\n"
              "aa,1,1,16.6667,2,3\n"
              "b,2,2,33.3333,1,2\n"
              "a,5,3,50.0000,1,1\n");
}

// A top of 0 keeps every row in the rows below; a top larger than the word count also keeps them
// all.
struct OrderRow {
    const char* name;
    TableOrder order;
    size_t top;
    std::string expected;  // the words, one per row
};

class StatsTableOrder : public StatsTableTest, public ::testing::WithParamInterface<OrderRow> {};

// The counts are a 3, dd 2, and ccc, bb and e 1 each. Under Amount, a and then dd come first, and
// the three single words keep their listed order. Under Length, dd stays before bb and a before e.
TEST_P(StatsTableOrder, Row) {
    // Equal keys keep the order of the list (first appearance).
    Build("dd a ccc a bb dd e a\n");
    CTableOptions options;
    options.format = TableFormat::Tsv;
    options.order = GetParam().order;
    options.top = GetParam().top;
    std::string words;
    const std::string table = Words(options);
    // The first row is the header, so reading starts after it. Each row gives its text up to the
    // first tab, followed by a space. The loop ends when the newline closing the last row moves
    // row to table.size().
    for (size_t row = table.find('\n') + 1; row < table.size(); row = table.find('\n', row) + 1) {
        words += table.substr(row, table.find('\t', row) - row) + ' ';
    }
    EXPECT_EQ(words, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StatsTableOrder,
    ::testing::Values(OrderRow{"AsListed", TableOrder::AsListed, 0, "dd a ccc bb e "},
                      OrderRow{"Amount", TableOrder::Amount, 0, "a dd ccc bb e "},
                      OrderRow{"Alphabet", TableOrder::Alphabet, 0, "a bb ccc dd e "},
                      OrderRow{"Length", TableOrder::Length, 0, "ccc dd bb a e "},
                      OrderRow{"TopCutsTheOrderedRows", TableOrder::Length, 2, "ccc dd "},
                      OrderRow{"TopBeyondTheListKeepsAll", TableOrder::AsListed, 9,
                               "dd a ccc bb e "}),
    [](const auto& row) { return std::string(row.param.name); });

struct FormatRow {
    const char* name;
    TableFormat format;
    std::string expected;
};

// Holds one format and the exact text expected from it, so each format can be checked for both
// symbols and words.
class StatsTableFormat : public StatsTableTest, public ::testing::WithParamInterface<FormatRow> {};

// Symbols hold what words cannot: the separators themselves. A quote, a backslash, a tab, a
// control byte and a byte of no meaning in UTF-8 (shown \xFF as in the report) must survive each
// format. Ranks of equal counts follow the bytes.
TEST_P(StatsTableFormat, SymbolsAreEscapedForTheFormat) {
    // UTF-8 decoding makes 0xFF a byte that starts no character. The six symbols occur once each,
    // so each has a share of 100/6, shown as 16.6667. Ranks then go by byte value: 0x01 is 1, tab
    // 2, quote 3, comma 4, backslash 5 and 0xFF 6.
    TextReadOptions utf8;
    utf8.encoding = "UTF-8";
    Build(std::string("\"\\\t,\x01\xFF\n", 7), utf8);
    CTableOptions options;
    options.format = GetParam().format;
    EXPECT_EQ(Symbols(options), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StatsTableFormat,
    ::testing::Values(FormatRow{"Csv", TableFormat::Csv,
                                "symbol,count,share,rank\n"
                                "\"\"\"\",1,16.6667,3\n"
                                "\\,1,16.6667,5\n"
                                "\"'\t\",1,16.6667,2\n"
                                "\",\",1,16.6667,4\n"
                                "\x01,1,16.6667,1\n"
                                "\\xFF,1,16.6667,6\n"},
                      FormatRow{"Tsv", TableFormat::Tsv,
                                "symbol\tcount\tshare\trank\n"
                                "\"\t1\t16.6667\t3\n"
                                "\\\\\t1\t16.6667\t5\n"
                                "\"'\\t\"\t1\t16.6667\t2\n"
                                ",\t1\t16.6667\t4\n"
                                "\x01\t1\t16.6667\t1\n"
                                "\\\\xFF\t1\t16.6667\t6\n"},
                      FormatRow{
                          "Json", TableFormat::Json,
                          "[\n"
                          "{\"symbol\":\"\\\"\",\"count\":1,\"share\":16.6667,\"rank\":3},\n"
                          "{\"symbol\":\"\\\\\",\"count\":1,\"share\":16.6667,\"rank\":5},\n"
                          "{\"symbol\":\"\\t\",\"count\":1,\"share\":16.6667,\"rank\":2},\n"
                          "{\"symbol\":\",\",\"count\":1,\"share\":16.6667,\"rank\":4},\n"
                          "{\"symbol\":\"\\u0001\",\"count\":1,\"share\":16.6667,\"rank\":1},\n"
                          "{\"symbol\":\"\\\\xFF\",\"count\":1,\"share\":16.6667,\"rank\":6}\n"
                          "]\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// A cell that starts with '=', '+', '-', '@', a tab or a CR would run as a formula in a
// spreadsheet: CSV and TSV quote it with a leading ', JSON keeps the text as it is.
TEST_P(StatsTableFormat, FormulaCellsAreShownAsText) {
    // Space and '-' split the line into five words, each with a share of 20%. The '-' itself is a
    // separator, so it appears only among the symbols. With equal counts, ranks go by first byte:
    // '+' 1, '=' 2, '@' 3, 'w' 4, 'x' 5.
    Build("=1+2 @cmd -x +\"q\" w\n");
    CTableOptions options;
    options.format = GetParam().format;
    const std::string words = Words(options);
    const std::string symbols = Symbols(options);
    switch (GetParam().format) {
        // CSV prefixes the apostrophe, quotes the cell and doubles each quote inside it, so +"q"
        // becomes "'+""q""".
        case TableFormat::Csv:
            EXPECT_EQ(words,
                      "word,count,whole_count,share,length,rank\n"
                      "\"'=1+2\",1,1,20.0000,4,2\n"
                      "\"'@cmd\",1,1,20.0000,4,3\n"
                      "x,1,1,20.0000,1,5\n"
                      "\"'+\"\"q\"\"\",1,1,20.0000,4,1\n"
                      "w,1,1,20.0000,1,4\n");
            EXPECT_NE(symbols.find("\n\"'-\",1,"), std::string::npos) << symbols;
            EXPECT_NE(symbols.find("\n\"'=\",1,"), std::string::npos) << symbols;
            break;
        case TableFormat::Tsv:
            EXPECT_EQ(words,
                      "word\tcount\twhole_count\tshare\tlength\trank\n"
                      "\"'=1+2\"\t1\t1\t20.0000\t4\t2\n"
                      "\"'@cmd\"\t1\t1\t20.0000\t4\t3\n"
                      "x\t1\t1\t20.0000\t1\t5\n"
                      "\"'+\"\"q\"\"\"\t1\t1\t20.0000\t4\t1\n"
                      "w\t1\t1\t20.0000\t1\t4\n");
            EXPECT_NE(symbols.find("\n\"'-\"\t1\t"), std::string::npos) << symbols;
            break;
        // JSON keeps the leading character and only escapes the quotes.
        case TableFormat::Json:
            EXPECT_NE(words.find("{\"word\":\"=1+2\","), std::string::npos) << words;
            EXPECT_NE(words.find("{\"word\":\"+\\\"q\\\"\","), std::string::npos) << words;
            EXPECT_NE(symbols.find("{\"symbol\":\"-\","), std::string::npos) << symbols;
            break;
    }
}

// The line holds only separators, so the word list is empty. CSV still writes its header, and JSON
// writes an empty array.
TEST_F(StatsTableTest, AFileWithoutWordsGivesTheHeaderAlone) {
    Build(" - \n");
    EXPECT_EQ(Words({}), "word,count,whole_count,share,length,rank\n");
    CTableOptions json;
    json.format = TableFormat::Json;
    EXPECT_EQ(Words(json), "[]\n");
}

// Index 2 of the listed words a, aa and b selects b. Its rank of 2 is counted among all three
// words, not only the chosen row.
TEST_F(StatsTableTest, ChosenRowsAreRankedAmongAllWords) {
    Build(kCounts);
    std::string text;
    WriteWordRows(*stats, {2}, TableFormat::Csv, [&](std::string_view part) { text += part; });
    EXPECT_EQ(text, "word,count,whole_count,share,length,rank\nb,2,2,33.3333,1,2\n");
}

}  // namespace
