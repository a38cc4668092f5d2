#include <algorithm>
#include <array>
#include <cstdint>

#include "base/app/basedapp.h"
#include "base/ops/bigarray.h"
#include "base/ops/linebuffer.h"
#include "base/ops/stringsort.h"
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

enum class FailureMessages { Shown, Silent };

// Sorts the line buffer by a key computed once per line; the order follows the comparator of
// that key.
template <typename KeyFunction>
void SortBufferByKey(const KeyFunction& key) {
    const size_t n = static_cast<size_t>(g_nLineCount);
    auto keys = MakeBigArray<uint32_t>(n);
    ComputeLineKeys(g_pLines, keys.get(), n, key);
    SortLinesByKey(g_pLines, keys.get(), n);
}

// Saves the sorted buffer to the target and frees it; on failure shows "Can't save file" when
// asked to and flags the run.
bool SaveSorted(const std::string& target, FailureMessages messages) {
    if (!SaveFileLines(target)) {
        if (messages == FailureMessages::Shown) {
            CBasedApp::AppMessageBox("Can't save file" + target);
        }
        g_bOperationFailed = 1;
        return false;
    }
    FreeFileLines();
    return true;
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

bool CTextOperations::QuickSortInMemory(std::string source, std::string target) {
    if (!LoadFileLines(source)) {
        CBasedApp::AppMessageBox("Can't load file" + source);
        g_bOperationFailed = 1;
        return false;
    }
    SortLinesByText(g_pLines, static_cast<size_t>(g_nLineCount));
    return SaveSorted(target, FailureMessages::Shown);
}

bool CTextOperations::QuickSortInMemory1(std::string source, std::string target) {
    if (!LoadFileLines(source)) {
        g_bOperationFailed = 1;
        return false;
    }
    SortBufferByKey([](std::string_view line) {
        return static_cast<uint32_t>(std::min<size_t>(line.size(), UINT32_MAX));
    });
    return SaveSorted(target, FailureMessages::Silent);
}

bool CTextOperations::QuickSortInMemory2(std::string source, std::string target) {
    if (!LoadFileLines(source)) {
        g_bOperationFailed = 1;
        return false;
    }
    SortBufferByKey([](std::string_view line) { return static_cast<uint32_t>(CountWords(line)); });
    return SaveSorted(target, FailureMessages::Silent);
}

bool CTextOperations::QuickSortInMemory3(std::string source, std::string target) {
    if (!LoadFileLines(source)) {
        g_bOperationFailed = 1;
        return false;
    }
    const auto symbols = CBasedApp::CurrentDialogs().PromptValue("Enter symbols", "");
    if (!symbols) {
        g_bOperationFailed = 1;
        return false;
    }
    g_strSortSymbols = *symbols;
    const auto weight = SymbolWeights(g_strSortSymbols);
    SortBufferByKey([&weight](std::string_view line) { return WeightedCount(line, weight); });
    return SaveSorted(target, FailureMessages::Silent);
}
