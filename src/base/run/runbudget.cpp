/*
 * Thin wrappers pass memory trimming, physical memory size and free disk space through to the
 * platform layer, and CRunBudget turns its "not set" values (0 bytes, empty folder) into concrete
 * ones. ParseMemorySize reads a `sort -S` style size: it gathers leading digits, then maps one
 * optional suffix to a power of 1024 or to a percentage of physical memory. Every step that could
 * overflow 64 bits is checked before it happens.
 */
#include "base/run/runbudget.h"

#include <cctype>
#include <limits>

#include "base/platform/path.h"
#include "base/platform/system.h"

void ReturnLargeBlocksWhenFreed() {
    platform::ReturnLargeBlocksWhenFreed();
}

void ReturnFreedMemory() {
    platform::ReturnFreedMemory();
}

uint64_t PhysicalMemoryBytes() {
    return platform::PhysicalMemoryBytes();
}

// An explicit budget wins; otherwise half the physical memory is used (a 16 GiB machine gives 8
// GiB), and 1 GiB is used when the platform reports 0.
uint64_t CRunBudget::Memory() const {
    if (memoryBytes != 0) {
        return memoryBytes;
    }
    // A system that does not say how much it has is given a budget most machines can afford.
    const uint64_t physical = PhysicalMemoryBytes();
    return physical != 0 ? physical / 2 : uint64_t{1} << 30;
}

std::string CRunBudget::TemporaryFolder() const {
    return tempFolder.empty() ? platform::DefaultTemporaryFolder() : tempFolder;
}

bool ParseMemorySize(std::string_view text, uint64_t& bytes) {
    size_t digits = 0;
    uint64_t value = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
        const uint64_t digit = static_cast<uint64_t>(text[digits] - '0');
        // Checks that value * 10 + digit stays within the maximum before computing it, so a long
        // digit string is rejected instead of wrapping.
        if (value > (kMax - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
        ++digits;
    }
    const std::string_view suffix = text.substr(digits);
    // Rejects text with no leading digits, a zero size and any suffix longer than one character,
    // such as "MB".
    if (digits == 0 || value == 0 || suffix.size() > 1) {
        return false;
    }
    // A bare number counts as kibibytes: "512" becomes 512 * 1024 = 524288 bytes.
    const char unit = suffix.empty()
                          ? 'K'
                          : static_cast<char>(std::toupper(static_cast<unsigned char>(suffix[0])));
    if (unit == '%') {
        if (value > 100 || PhysicalMemoryBytes() == 0) {
            return false;
        }
        // Dividing before multiplying keeps the product in range for value <= 100; 50 % of
        // 8,000,000,000 gives 80,000,000 * 50 = 4,000,000,000. A result that rounds down to 0 is a
        // failure.
        bytes = PhysicalMemoryBytes() / 100 * value;
        return bytes != 0;
    }
    int shift = 0;
    switch (unit) {
        case 'B':
            shift = 0;
            break;
        case 'K':
            shift = 10;
            break;
        case 'M':
            shift = 20;
            break;
        case 'G':
            shift = 30;
            break;
        case 'T':
            shift = 40;
            break;
        default:
            return false;
    }
    // The largest value a shift can take is kMax >> shift; for 'T' that is 2^24 - 1, so
    // "16777216T" is rejected.
    if (value > (kMax >> shift)) {
        return false;
    }
    bytes = value << shift;
    return true;
}

bool FreeSpaceOf(const std::string& folder, uint64_t& bytes) {
    return platform::FreeDiskSpace(folder, bytes);
}
