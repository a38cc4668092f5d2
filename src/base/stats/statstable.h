#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/stats/statistics.h"

// The statistics as data: the word and symbol lists as CSV, TSV or JSON rows, for pipelines and
// spreadsheets, with the columns the report has no room for.
//
// Words: word, count (as the report counts it: every occurrence, also inside longer words),
// whole_count (how often it stands as a word of its own), share (its whole count in percent of
// all words of the text), length (in characters) and rank (1 for the most frequent by whole
// count; equal counts by their text). Symbols: symbol, count, share (of all
// characters) and rank.
//
// Text is UTF-8; a character that stands for a byte of no meaning shows as \xNN and a surrogate
// without its pair as \uXXXX, as in the report. CSV quotes a field that holds a quote, CR or LF
// (doubling the quotes); TSV writes a backslash, tab, CR and LF inside a field as \\, \t, \r and
// \n. A cell that a spreadsheet would run as a formula (starting with =, +, -, @, a tab or a
// CR) is quoted with a leading ' in both; JSON keeps the text exact. Rows end with LF.

enum class TableFormat { Csv, Tsv, Json };
// AsListed: the list's present order (first appearance, or as the report's links left it).
// Amount: the larger count first. Alphabet: by unsigned bytes. Length: the longer first. Equal
// keys keep the order of the list.
enum class TableOrder { AsListed, Amount, Alphabet, Length };

struct CTableOptions {
    TableFormat format = TableFormat::Csv;
    TableOrder order = TableOrder::AsListed;
    size_t top = 0;  // only the first rows; 0: all
};

// The rows of the shown word list (the filtered one while a filter is in force).
void WriteWordTable(const CStatistics& stats, const CTableOptions& options, const TextSink& out);
// The same of the given rows of that list, as a table with its header, ranked among all of it.
void WriteWordRows(const CStatistics& stats, const std::vector<size_t>& rows, TableFormat format,
                   const TextSink& out);
void WriteSymbolTable(const CStatistics& stats, const CTableOptions& options, const TextSink& out);
void WriteSymbolRows(const CStatistics& stats, const std::vector<size_t>& rows, TableFormat format,
                     const TextSink& out);

// The ranks of the shown word list by whole count, 1 for the most frequent; equal counts by their
// text (unsigned bytes), so a rank stays with its word whatever order the list is in.
std::vector<uint32_t> WordRanks(const std::vector<StWordData>& words);
std::vector<uint32_t> SymbolRanks(const std::vector<StBukvData>& symbols);
// `part` as a percentage of `whole` with four decimals and a point, whatever the locale; 0 of 0.
std::string ShareText(int64_t part, int64_t whole);
// All characters of the text: the sum of the symbols' counts.
int64_t CharacterTotal(const std::vector<StBukvData>& symbols);

// How a character that is not text shows: a byte of no meaning as \xNN, a UTF-16 surrogate
// without its pair as \uXXXX. Empty for any other character.
std::string_view ShownAsCode(std::string_view character, char (&buffer)[8]);
// The text with every such character shown as its code.
std::string ShownText(std::string_view text);

// The names the command line takes: csv, tsv, json; amount, alphabet, length. False for others.
bool ParseTableFormat(std::string_view name, TableFormat& format);
bool ParseTableOrder(std::string_view name, TableOrder& order);
