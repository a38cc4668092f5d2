// The memory budget of a run as the user gives it, and what it resolves to.

#include "base/run/runbudget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace {

constexpr uint64_t kKiB = uint64_t{1} << 10;
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// The suffixes b, k, M, G and T scale by powers of 1024. A bare number counts kilobytes.
// Fractions, signs, spaces, unknown or two-letter units, zero and overflow are refused.
TEST(MemorySize, IsReadLikeSortDashS) {
    struct Case {
        const char* text;
        std::optional<uint64_t> bytes;  // nothing: refused
    };
    const Case cases[] = {
        {"512M", 512 * kMiB},
        {"2G", 2 * kGiB},
        {"64k", 64 * kKiB},
        {"3T", 3 * (kGiB << 10)},
        {"100b", 100},
        // Without a unit the number counts kilobytes, as sort's does.
        {"100", 100 * kKiB},
        {"0", std::nullopt},
        {"0M", std::nullopt},
        {"1.5G", std::nullopt},
        {"12Q", std::nullopt},
        {"5MB", std::nullopt},
        {"M", std::nullopt},
        {"-1G", std::nullopt},
        {" 1G", std::nullopt},
        {"", std::nullopt},
        {"101%", std::nullopt},
        {"99999999999999999999T", std::nullopt},
        // 2^24 T is 2^64 bytes, one more than 64 bits hold; a terabyte less fits.
        {"16777216T", std::nullopt},
        {"16777215T", (uint64_t{16777215} << 40)},
    };
    for (const Case& c : cases) {
        // bytes starts at 7 so the table can check that a refused text leaves the output
        // untouched.
        uint64_t bytes = 7;
        const bool parsed = ParseMemorySize(c.text, bytes);
        EXPECT_EQ(parsed, c.bytes.has_value()) << '"' << c.text << '"';
        EXPECT_EQ(bytes, c.bytes.value_or(7)) << '"' << c.text << '"';
    }
}

TEST(MemorySize, InPercentIsAShareOfThePhysicalMemory) {
    const uint64_t physical = PhysicalMemoryBytes();
    if (physical == 0) {
        GTEST_SKIP() << "the system does not say how much memory it has";
    }
    uint64_t bytes = 0;
    ASSERT_TRUE(ParseMemorySize("50%", bytes));
    // The share is computed as physical / 100 * percent, which drops the remainder first. With
    // 1099 bytes, 50% gives 10 * 50 = 500, not 549.
    EXPECT_EQ(bytes, physical / 100 * 50);
    ASSERT_TRUE(ParseMemorySize("100%", bytes));
    EXPECT_EQ(bytes, physical / 100 * 100);
    // 0% is refused, just as 0 and 0M are.
    EXPECT_FALSE(ParseMemorySize("0%", bytes));
}

TEST(RunBudget, AutomaticIsHalfThePhysicalMemory) {
    CRunBudget budget;
    const uint64_t physical = PhysicalMemoryBytes();
    // With no value set, Memory is half the physical memory, or 1 GiB when the system reports 0.
    // Setting memoryBytes overrides this.
    EXPECT_EQ(budget.Memory(), physical != 0 ? physical / 2 : kGiB);
    budget.memoryBytes = 64 * kMiB;
    EXPECT_EQ(budget.Memory(), 64 * kMiB);
}

TEST(RunBudget, FreeSpaceIsToldOnlyForAFolderThatExists) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    uint64_t free = 0;
    EXPECT_TRUE(FreeSpaceOf(folder, free));
    free = 7;
    // A missing folder and an empty path both give false and leave free at its earlier value of 7.
    EXPECT_FALSE(FreeSpaceOf(folder + "/no such folder/at all", free));
    EXPECT_FALSE(FreeSpaceOf("", free));
    EXPECT_EQ(free, 7u);
}

}  // namespace
