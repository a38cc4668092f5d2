/*
 * Writes a CStatistics' shown word list and its symbol list as CSV, TSV or JSON tables through a
 * TextSink. Each public writer gets row indices from Ordered, a stable sort by the chosen key cut
 * to `top`, and passes each row to CTableWriter. CTableWriter writes the header or the opening
 * bracket when it is built, one line or object per Row, and the closing bracket when it is
 * destroyed, so the output is complete only once the writer has gone out of scope. Text passes
 * through ShownText, which turns byte characters and lone surrogates into codes, and then through
 * WriteField, which escapes it for the format. Ranks and shares are taken over the whole list, so
 * a row keeps its values under any order or cut.
 */
#include "base/stats/statstable.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <numeric>

#include "base/text/characters.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Whether a spreadsheet would take a cell for a formula: one that starts with '=', '+', '-' or
// '@', or with a tab or CR, which some spreadsheets skip before they look.
bool ReadAsFormula(std::string_view shown) {
    // Only the first character is tested; an empty cell is never taken for a formula.
    return !shown.empty() &&
           std::string_view("=+-@\t\r").find(shown.front()) != std::string_view::npos;
}

// A field in quotes, the quotes inside doubled. A cell that a spreadsheet would read as a
// formula gets a leading ' inside them, so that the spreadsheet shows it as text and runs
// nothing.
std::string Quoted(std::string_view text, bool asText) {
    // With `asText` the apostrophe goes inside the opening quote: =A1 becomes "'=A1", and a"b
    // becomes "a""b".
    std::string field = asText ? "\"'" : "\"";
    for (const char c : text) {
        field += c;
        if (c == '"') {
            field += '"';
        }
    }
    field += '"';
    return field;
}

// One field of a row, escaped for the format; JSON strings get their quotes.
void WriteField(std::string_view text, TableFormat format, const TextSink& out) {
    const std::string shown = ShownText(text);
    std::string field;
    field.reserve(shown.size() + 2);
    switch (format) {
        case TableFormat::Csv:
            // A comma also forces quotes, since it would split the cell; a plain field is written
            // bare.
            if (ReadAsFormula(shown) || shown.find_first_of("\",\r\n") != std::string::npos) {
                out(Quoted(shown, ReadAsFormula(shown)));
            } else {
                out(shown);
            }
            return;
        case TableFormat::Tsv:
            for (const char c : shown) {
                switch (c) {
                    case '\\':
                        field += "\\\\";
                        break;
                    case '\t':
                        field += "\\t";
                        break;
                    case '\r':
                        field += "\\r";
                        break;
                    case '\n':
                        field += "\\n";
                        break;
                    default:
                        field += c;
                }
            }
            // The test reads the unescaped text, so a cell that began with a tab is quoted even
            // though its field now begins with the two characters \t.
            if (ReadAsFormula(shown)) {
                // Escaped first: a tab or line end that starts the cell stays on its row.
                field = Quoted(field, true);
            }
            break;
        case TableFormat::Json:
            field += '"';
            for (const char c : shown) {
                const auto byte = static_cast<unsigned char>(c);
                if (c == '"' || c == '\\') {
                    field += '\\';
                    field += c;
                } else if (c == '\t') {
                    field += "\\t";
                } else if (c == '\r') {
                    field += "\\r";
                } else if (c == '\n') {
                    field += "\\n";
                } else if (byte < 0x20) {
                    field += "\\u00";
                    field += kHex[byte >> 4];
                    field += kHex[byte & 0x0F];
                } else {
                    field += c;
                }
            }
            field += '"';
            break;
    }
    // Only TSV and JSON reach this point; CSV has written its field and returned.
    out(field);
}

// A text column is filled from the row's text; each other column takes the next formatted number,
// in column order.
struct Column {
    const char* name;
    bool text;
};

// Keeps a reference to the sink, so the sink must outlive the writer.
class CTableWriter final {
public:
    CTableWriter(TableFormat format, std::vector<Column> columns, const TextSink& out)
        : m_format(format), m_columns(std::move(columns)), m_out(out) {
        if (m_format == TableFormat::Json) {
            m_out("[");
            return;
        }
        for (size_t k = 0; k < m_columns.size(); ++k) {
            m_out(k == 0 ? "" : Separator());
            m_out(m_columns[k].name);
        }
        m_out("\n");
    }
    // An empty JSON table comes out as "[]" and LF; after rows the bracket goes on a line of its
    // own. CSV and TSV have nothing to close.
    ~CTableWriter() { m_out(m_format == TableFormat::Json ? (m_rows > 0 ? "\n]\n" : "]\n") : ""); }
    CTableWriter(const CTableWriter&) = delete;
    CTableWriter& operator=(const CTableWriter&) = delete;

    // A row's values: the text column's text, and the numbers already formatted.
    void Row(std::string_view text, const std::vector<std::string>& numbers) {
        if (m_format == TableFormat::Json) {
            // Every object starts on a new line, and a comma goes before every object but the
            // first.
            m_out(m_rows == 0 ? "\n{" : ",\n{");
        }
        size_t number = 0;
        // `numbers` must hold one string for each non-text column, in column order.
        for (size_t k = 0; k < m_columns.size(); ++k) {
            if (m_format == TableFormat::Json) {
                m_out(k == 0 ? "\"" : ",\"");
                m_out(m_columns[k].name);
                m_out("\":");
            } else if (k > 0) {
                m_out(Separator());
            }
            if (m_columns[k].text) {
                WriteField(text, m_format, m_out);
            } else {
                m_out(numbers[number++]);
            }
        }
        m_out(m_format == TableFormat::Json ? "}" : "\n");
        ++m_rows;
    }

private:
    // Reached only for CSV and TSV; JSON writes its own punctuation.
    std::string_view Separator() const { return m_format == TableFormat::Tsv ? "\t" : ","; }

    TableFormat m_format;
    std::vector<Column> m_columns;
    const TextSink& m_out;
    size_t m_rows = 0;
};

std::string Integer(int64_t value) {
    return std::to_string(value);
}

// These overloads let Ranks and Ordered read the text of either kind of entry.
std::string_view TextOf(const StWordData& entry) {
    return entry.strWord;
}
std::string_view TextOf(const StBukvData& entry) {
    return entry.strSymbol;
}

// The ranks of the entries of a list by count, 1 for the largest; equal counts by their text, so
// that a rank does not change with the order the list is shown in.
template <typename Entry, typename Count>
std::vector<uint32_t> Ranks(const std::vector<Entry>& list, const Count& countOf) {
    // Indices are sorted by count, largest first, and ties by their text. Position k then gives
    // rank k+1, so no two entries share a rank. For b:3, a:5, c:3 the order is a, b, c, and the
    // ranks are b=2, a=1, c=3.
    std::vector<size_t> byCount(list.size());
    std::iota(byCount.begin(), byCount.end(), size_t{0});
    std::sort(byCount.begin(), byCount.end(), [&](size_t a, size_t b) {
        const auto countA = countOf(list[a]);
        const auto countB = countOf(list[b]);
        return countA != countB ? countB < countA : TextOf(list[a]) < TextOf(list[b]);
    });
    std::vector<uint32_t> ranks(list.size());
    for (size_t k = 0; k < byCount.size(); ++k) {
        ranks[byCount[k]] = static_cast<uint32_t>(k + 1);
    }
    return ranks;
}

// The order of rows of a list, stable; `top` cuts it.
template <typename Entry, typename Count>
std::vector<size_t> Ordered(const std::vector<Entry>& list, TableOrder order, size_t top,
                            const Count& countOf) {
    // The indices start in list order, and stable_sort keeps that order among equal keys; AsListed
    // leaves them as they are.
    std::vector<size_t> rows(list.size());
    std::iota(rows.begin(), rows.end(), size_t{0});
    const auto by = [&](const auto& key, bool descending) {
        std::stable_sort(rows.begin(), rows.end(), [&](size_t a, size_t b) {
            // Descending order swaps the arguments instead of negating the test, which keeps a
            // strict weak ordering.
            return descending ? key(list[b]) < key(list[a]) : key(list[a]) < key(list[b]);
        });
    };
    switch (order) {
        case TableOrder::AsListed:
            break;
        case TableOrder::Amount:
            by(countOf, true);
            break;
        case TableOrder::Alphabet:
            by([](const Entry& e) -> std::string_view { return TextOf(e); }, false);
            break;
        case TableOrder::Length:
            by([](const Entry& e) { return CountCharacters(TextOf(e)); }, true);
            break;
    }
    // The cut comes after sorting, so `top` keeps the first rows of the chosen order; 0 keeps all
    // of them.
    if (top > 0 && rows.size() > top) {
        rows.resize(top);
    }
    return rows;
}

// The order of the number columns must match the order of the numbers that WriteWordRows passes.
const std::vector<Column> kWordColumns = {{"word", true},         {"count", false},
                                          {"whole_count", false}, {"share", false},
                                          {"length", false},      {"rank", false}};

}  // namespace

std::string_view ShownAsCode(std::string_view character, char (&buffer)[8]) {
    unsigned char byte = 0;
    if (IsByteCharacter(character, byte)) {
        buffer[0] = '\\';
        buffer[1] = 'x';
        buffer[2] = kHex[byte >> 4];
        buffer[3] = kHex[byte & 0x0F];
        return std::string_view(buffer, 4);
    }
    const auto* p = reinterpret_cast<const unsigned char*>(character.data());
    if (character.size() == 3 && p[0] == 0xED && p[1] >= 0xA0) {
        const unsigned unit = 0xD000u | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        buffer[0] = '\\';
        buffer[1] = 'u';
        for (int k = 0; k < 4; ++k) {
            buffer[2 + k] = kHex[(unit >> (12 - 4 * k)) & 0x0F];
        }
        return std::string_view(buffer, 6);
    }
    return {};
}

std::string ShownText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    char code[8];
    // ASCII bytes are copied one by one; any other character spans CharacterSize bytes.
    size_t size = 1;
    for (size_t k = 0; k < text.size(); k += size) {
        if (static_cast<unsigned char>(text[k]) < 0x80) {
            size = 1;
            shown += text[k];
            continue;
        }
        size = CharacterSize(text.substr(k));
        const std::string_view character = text.substr(k, size);
        const std::string_view asCode = ShownAsCode(character, code);
        // The code is appended before the next call reuses `code`.
        shown += asCode.empty() ? character : asCode;
    }
    return shown;
}

std::vector<uint32_t> WordRanks(const std::vector<StWordData>& words) {
    // Ranks follow the whole count, while Amount order uses nCount, so ranks in an Amount table
    // need not rise row by row.
    return Ranks(words, [](const StWordData& e) { return e.nWholeCount; });
}

void WriteWordRows(const CStatistics& stats, const std::vector<size_t>& rows, TableFormat format,
                   const TextSink& out) {
    const std::vector<StWordData>& words = stats.GetShownWords();
    // Ranked over the whole shown list and indexed by the row's place in it, not by its place in
    // `rows`.
    const std::vector<uint32_t> ranks = WordRanks(words);
    CTableWriter table(format, kWordColumns, out);
    for (const size_t row : rows) {
        const StWordData& entry = words[row];
        // The share is the whole count out of all word occurrences, so shares of a filtered list
        // need not add up to 100.
        table.Row(entry.strWord, {Integer(entry.nCount), Integer(entry.nWholeCount),
                                  ShareText(entry.nWholeCount, stats.GetWordOccurrences()),
                                  Integer(static_cast<int64_t>(CountCharacters(entry.strWord))),
                                  Integer(ranks[row])});
    }
}

void WriteWordTable(const CStatistics& stats, const CTableOptions& options, const TextSink& out) {
    const std::vector<StWordData>& words = stats.GetShownWords();
    // Amount order sorts by nCount, which counts occurrences inside longer words too.
    WriteWordRows(
        stats,
        Ordered(words, options.order, options.top, [](const StWordData& e) { return e.nCount; }),
        options.format, out);
}

std::vector<uint32_t> SymbolRanks(const std::vector<StBukvData>& symbols) {
    return Ranks(symbols, [](const StBukvData& e) { return e.nCount; });
}

int64_t CharacterTotal(const std::vector<StBukvData>& symbols) {
    int64_t characters = 0;
    for (const StBukvData& symbol : symbols) {
        characters += symbol.nCount;
    }
    return characters;
}

void WriteSymbolRows(const CStatistics& stats, const std::vector<size_t>& rows, TableFormat format,
                     const TextSink& out) {
    const std::vector<StBukvData>& symbols = stats.GetSymbols();
    // The total is taken over every symbol, so a cut table still shows shares of the whole text.
    const int64_t characters = CharacterTotal(symbols);
    const std::vector<uint32_t> ranks = SymbolRanks(symbols);
    CTableWriter table(
        format, {{"symbol", true}, {"count", false}, {"share", false}, {"rank", false}}, out);
    for (const size_t row : rows) {
        const StBukvData& symbol = symbols[row];
        table.Row(symbol.strSymbol, {Integer(symbol.nCount), ShareText(symbol.nCount, characters),
                                     Integer(ranks[row])});
    }
}

void WriteSymbolTable(const CStatistics& stats, const CTableOptions& options, const TextSink& out) {
    WriteSymbolRows(stats,
                    Ordered(stats.GetSymbols(), options.order, options.top,
                            [](const StBukvData& e) { return e.nCount; }),
                    options.format, out);
}

// On false, `format` is left as it was. The match is exact and case-sensitive.
bool ParseTableFormat(std::string_view name, TableFormat& format) {
    if (name == "csv") {
        format = TableFormat::Csv;
    } else if (name == "tsv") {
        format = TableFormat::Tsv;
    } else if (name == "json") {
        format = TableFormat::Json;
    } else {
        return false;
    }
    return true;
}

// AsListed has no name here; it stays the order when no name is given.
bool ParseTableOrder(std::string_view name, TableOrder& order) {
    if (name == "amount") {
        order = TableOrder::Amount;
    } else if (name == "alphabet") {
        order = TableOrder::Alphabet;
    } else if (name == "length") {
        order = TableOrder::Length;
    } else {
        return false;
    }
    return true;
}

// One of eight gives 12.5, written as "12.5000"; a whole of 0 or less gives "0.0000".
std::string ShareText(int64_t part, int64_t whole) {
    // Not printf: a program that took the user's locale would write "12,5000" into a CSV file.
    const double share =
        whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
    char text[48];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, share, std::chars_format::fixed, 4);
    return std::string(text, written.ptr);
}
