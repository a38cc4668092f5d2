#include <algorithm>
#include <array>
#include <cstdint>

#include "base/app/basedapp.h"
#include "base/ops/bigarray.h"
#include "base/ops/linebuffer.h"
#include "base/ops/operationtargets.h"
#include "base/ops/runcontrol.h"
#include "base/ops/stringsort.h"
#include "base/ops/targetwriter.h"
#include "base/ops/textoperations.h"

std::string g_strSortSymbols;

namespace {

constexpr std::array<bool, 256> MakeSeparatorTable() {
    std::array<bool, 256> table{};
    table[static_cast<unsigned char>(' ')] = true;
    table[static_cast<unsigned char>('-')] = true;
    table[static_cast<unsigned char>('.')] = true;
    table[static_cast<unsigned char>(',')] = true;
    return table;
}
constexpr std::array<bool, 256> kSeparator = MakeSeparatorTable();

int Sign(long long v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// How much each byte value weighs in CountSymbols: a symbol typed twice counts twice.
std::array<uint32_t, 256> SymbolWeights(std::string_view symbols) {
    std::array<uint32_t, 256> weight{};
    for (const char c : symbols) {
        ++weight[static_cast<unsigned char>(c)];
    }
    return weight;
}

uint32_t WeightedCount(std::string_view line, const std::array<uint32_t, 256>& weight) {
    uint32_t sum = 0;
    for (const char c : line) {
        sum += weight[static_cast<unsigned char>(c)];
    }
    return sum;
}

// Sorts the line buffer by a key computed once per line; the order follows the comparator of
// that key.
template <typename KeyFunction>
void SortBufferByKey(const KeyFunction& key, CRunControl* control) {
    const size_t n = static_cast<size_t>(g_nLineCount);
    auto keys = MakeBigArray<uint32_t>(n);
    CheckStop(control);
    ComputeLineKeys(g_pLines, keys.get(), n, key);
    SortLinesByKey(g_pLines, keys.get(), n, control);
}

}  // namespace

int CountWords(std::string_view line) {
    int words = 0;
    bool inWord = false;
    for (const char c : line) {
        const bool separator = kSeparator[static_cast<unsigned char>(c)];
        words += (!separator && !inWord) ? 1 : 0;
        inWord = !separator;
    }
    return words;
}

int CountSymbols(std::string_view line) {
    return static_cast<int>(WeightedCount(line, SymbolWeights(g_strSortSymbols)));
}

int CompareText(std::string_view a, std::string_view b) {
    return Sign(a.compare(b));
}

int CompareLength(std::string_view a, std::string_view b) {
    return Sign(static_cast<long long>(a.size()) - static_cast<long long>(b.size()));
}

int CompareWordCount(std::string_view a, std::string_view b) {
    return Sign(static_cast<long long>(CountWords(a)) - CountWords(b));
}

int CompareSymbolCount(std::string_view a, std::string_view b) {
    return Sign(static_cast<long long>(CountSymbols(a)) - CountSymbols(b));
}

bool CTextOperations::SaveSorted(const std::string& target) {
    CTargetWriter writer;
    UseTempFolderAsFallback(writer);
    writer.SetEncoding(LoadedFileEncoding());
    if (writer.Open(target)) {
        WriteLines(writer, g_pLines, static_cast<size_t>(g_nLineCount));
        if (writer.Commit()) {
            FreeFileLines();
            return true;
        }
    }
    // Whether the target could not be created or not be written, the sorts say they could not
    // save it.
    CBasedApp::AppMessageBox(SaveFailureText(writer, target));
    g_bOperationFailed = 1;
    return false;
}

bool CTextOperations::QuickSortInMemory(std::string source, std::string target) {
    if (!LoadSource(source)) {
        return false;
    }
    SortLinesByText(g_pLines, static_cast<size_t>(g_nLineCount), Control());
    return SaveSorted(target);
}

bool CTextOperations::QuickSortInMemory1(std::string source, std::string target) {
    if (!LoadSource(source)) {
        return false;
    }
    SortBufferByKey(
        [](std::string_view line) {
            return static_cast<uint32_t>(std::min<size_t>(line.size(), UINT32_MAX));
        },
        Control());
    return SaveSorted(target);
}

bool CTextOperations::QuickSortInMemory2(std::string source, std::string target) {
    if (!LoadSource(source)) {
        return false;
    }
    SortBufferByKey([](std::string_view line) { return static_cast<uint32_t>(CountWords(line)); },
                    Control());
    return SaveSorted(target);
}

bool CTextOperations::QuickSortInMemory3(std::string source, std::string target) {
    if (!LoadSource(source)) {
        return false;
    }
    const auto symbols = CBasedApp::CurrentDialogs().PromptValue("Enter symbols", "");
    if (!symbols) {
        g_bOperationFailed = 1;
        return false;
    }
    g_strSortSymbols = *symbols;
    const auto weight = SymbolWeights(g_strSortSymbols);
    SortBufferByKey([&weight](std::string_view line) { return WeightedCount(line, weight); },
                    Control());
    return SaveSorted(target);
}
