#include "base/text/casefold.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FoldRow {
    const char* name;
    std::string text;
    std::string folded;
    // Where Windows' case mapping and ICU's full folding part ways: why, when this row holds
    // for ICU only.
    const char* onlyIcu = nullptr;
};

class CaseFolding : public ::testing::TestWithParam<FoldRow> {};

TEST_P(CaseFolding, FoldsTextsThatDifferOnlyInCaseToTheSameBytes) {
    const FoldRow& row = GetParam();
#ifdef _WIN32
    if (row.onlyIcu) {
        GTEST_SKIP() << row.onlyIcu;
    }
#endif
    std::string out = "kept:";
    AppendFoldedCase(row.text, out);
    EXPECT_EQ(out, "kept:" + row.folded);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CaseFolding,
    ::testing::Values(
        FoldRow{"Ascii", "Hello, World [x]_Z", "hello, world [x]_z"},
        FoldRow{"Umlauts", "\u00c4PFEL \u00c4pfel \u00e4pfel", "\u00e4pfel \u00e4pfel \u00e4pfel"},
        FoldRow{"SharpSFoldsToTwoLetters", "Stra\u00dfe STRASSE \u1e9e", "strasse strasse ss"},
        FoldRow{"Cyrillic", "\u0416\u0423\u041a \u0416\u0443\u043a",
                "\u0436\u0443\u043a "
                "\u0436\u0443\u043a"},
        FoldRow{"GreekFinalSigma", "\u039f\u0394\u039f\u03a3 \u03bf\u03b4\u03bf\u03c2",
                "\u03bf\u03b4\u03bf\u03c3 \u03bf\u03b4\u03bf\u03c3"},
        FoldRow{"Ligature", "\ufb01le FILE", "file file"},
        // Beyond the first 65,536 characters: a Deseret capital and an emoji.
        FoldRow{"Supplementary", "\U00010400\U0001F600A", "\U00010428\U0001F600a"},
        // Bytes that are no character stay as they are, so that texts differing in them stay
        // different; so does the engine's form of such a byte read from a code page.
        FoldRow{"InvalidBytesStay", "A\xFF\xC3 \xED\xB2\xA0Z\xE2\x82",
                "a\xFF\xC3 \xED\xB2\xA0z\xE2\x82"},
        FoldRow{"OverlongFormsStay", "\xC0\xAF\xE0\x80\xAF\xC3\x84",
                "\xC0\xAF\xE0\x80\xAF\xC3\xA4"},
        FoldRow{"IotaSubscriptUnfolds", "\u1fbc", "\u03b1\u03b9",
                "NLS maps a Greek capital with a subscript iota to the small letter with it, as "
                "one character; ICU folds it to two"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CaseFolding, WithCapitalsTheAsciiLettersComeOutAsCapitals) {
    std::string out;
    AppendFoldedCase("Stra\u00dfe [_] \u00c4b", out, true);
    // Small letters of other scripts stay small: only ASCII is turned, as sort -f compares.
    EXPECT_EQ(out, "STRASSE [_] \u00e4B");
}

TEST(CaseFolding, ALongLineFoldsAsItsPiecesWould) {
    // Longer than the runs the system is given at once; a character cut by their end must not
    // become bytes of no meaning.
    std::string line;
    while (line.size() < (size_t{1} << 21)) {
        line += "\u00c4\u0416\u20ac";
    }
    std::string expected;
    while (expected.size() < line.size()) {
        expected += "\u00e4\u0436\u20ac";
    }
    std::string out;
    AppendFoldedCase(line, out);
    EXPECT_EQ(out, expected);
}

}  // namespace
