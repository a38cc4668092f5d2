// The line model as every operation applies it: a line's content is everything before its line
// end, a CR just before CR LF included; and the bytes of short files of the characters that trip
// the model (CR, LF, NUL, a two-byte character) come out of the first operations exactly as a
// small model of each operation says.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "opsfixture.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;

const std::string kSource = "b\r\r\na\r\nc\r\n";  // "b\r", "a", "c"

struct CrRow {
    const char* operation;
    std::vector<std::string> answers;  // SECOND stands for the second file's path
    const char* expected;              // the whole target; null: only the line "b\r" is checked
};

const CrRow kCrRows[] = {
    {"Quick Sort In Memory", {}, "a\r\nb\r\r\nc\r\n"},
    {"Dedupe Strings", {}, "b\r\na\nc\n"},  // LF ends, as it always wrote them
    {"Revert Strings", {}, "c\r\na\r\nb\r\r\n"},
    {"Quick Sort In Memory1", {}, "a\r\nc\r\nb\r\r\n"},
    {"Combine Files", {"SECOND"}, "b\r\r\na\r\nc\r\nzz\r\n"},
    {"Combine all Files", {}, nullptr},
    {"Copy to Clipboard", {}, "b\r\r\na\r\nc\r\n"},
    {"Dedupe Ignoring Case", {}, "b\r\r\na\r\nc\r\n"},
    {"Dedupe Trimmed", {}, "b\r\r\na\r\nc\r\n"},
    {"Dedupe Keep Last", {}, "b\r\r\na\r\nc\r\n"},
    {"Unique Lines Only", {}, "b\r\r\na\r\nc\r\n"},
    {"Count Lines", {}, "1\tb\r\r\n1\ta\r\n1\tc\r\n"},
    {"Subtract File", {"SECOND"}, "b\r\r\na\r\nc\r\n"},
    {"Trim Lines", {}, "b\r\r\na\r\nc\r\n"},
    {"Remove Empty Lines", {}, "b\r\r\na\r\nc\r\n"},
    {"Sort Ignoring Case", {}, "a\r\nb\r\r\nc\r\n"},
    {"Sort Natural", {}, "a\r\nb\r\r\nc\r\n"},
    {"Sort Numeric", {}, "b\r\r\na\r\nc\r\n"},
    {"Sort By Locale", {}, "a\r\nb\r\r\nc\r\n"},
    {"Sort By Field", {",", "1"}, "a\r\nb\r\r\nc\r\n"},
    {"Shuffle Lines", {"7"}, nullptr},
};

class LineModel : public opstest::OperationTest {
protected:
    void RunRow(const CrRow& row, const std::string& source) {
        WriteFile(Path("second.txt"), "zz\r\n");
        dialogs.answers.clear();
        for (const std::string& answer : row.answers) {
            dialogs.answers.push_back(answer == "SECOND" ? Path("second.txt") : answer);
        }
        std::filesystem::remove(Path("out.txt"));
        Run(row.operation, source, Path("out.txt"));
        EXPECT_EQ(g_bOperationFailed, 0);
    }
};

TEST_F(LineModel, ACrBeforeCrLfStaysInTheLine) {
    std::filesystem::create_directories(Path("src"));
    WriteFile(Path("src/in.txt"), kSource);
    for (const CrRow& row : kCrRows) {
        SCOPED_TRACE(row.operation);
        RunRow(row, Path("src/in.txt"));
        const std::string target = ReadFile(Path("out.txt"));
        if (row.expected) {
            EXPECT_EQ(target, row.expected);
        } else {
            EXPECT_NE(target.find("b\r\r\n"), std::string::npos) << target;
        }
    }
}

// The same beyond memory, where the lines stream through the engines that work on disk.
TEST_F(LineModel, ACrBeforeCrLfStaysInTheLineBeyondMemory) {
    std::string big = kSource;
    for (int i = 0; i < 20000; ++i) {
        big += "line " + std::to_string(i) + "\r\n";
    }
    std::filesystem::create_directories(Path("src"));
    std::filesystem::create_directories(Path("temp"));
    WriteFile(Path("src/in.txt"), big);
    budget.memoryBytes = 64 << 10;
    budget.tempFolder = Path("temp");
    for (const CrRow& row : kCrRows) {
        if (std::string(row.operation) == "Dedupe Strings") {
            continue;  // LF ends: its CR was never taken for a line end's
        }
        SCOPED_TRACE(row.operation);
        RunRow(row, Path("src/in.txt"));
        const std::string target = ReadFile(Path("out.txt"));
        const bool first = target.starts_with("b\r\r\n") || target.starts_with("1\tb\r\r\n");
        EXPECT_TRUE(first || target.find("\nb\r\r\n") != std::string::npos ||
                    target.find("\tb\r\r\n") != std::string::npos);
        EXPECT_EQ(target.find("\nb\r\n"), std::string::npos);
    }
}

// A file whose lines end with CR alone is read as lines ended by CR in every operation; the
// operations that keep the source's line ends write CR back, the others their own.
struct CrFileRow {
    const char* operation;
    std::vector<std::string> answers;
    const char* expected;  // the target; for "Split Files", its first part
};

const std::string kCrFile = "b\ra\rc\rb\r";  // "b", "a", "c", "b"

const CrFileRow kCrFileRows[] = {
    {"Quick Sort In Memory", {}, "a\r\nb\r\nb\r\nc\r\n"},
    {"Dedupe Strings", {}, "b\na\nc\n"},
    {"Revert Strings", {}, "b\r\nc\r\na\r\nb\r\n"},
    {"Split Files", {"2"}, "b\r\na\r\n"},
    {"Sort Ignoring Case", {}, "a\rb\rb\rc\r"},
    {"Sort Numeric", {}, "b\ra\rc\rb\r"},
    {"Dedupe Keep Last", {}, "a\rc\rb\r"},
    {"Trim Lines", {}, "b\ra\rc\rb\r"},
};

TEST_F(LineModel, CrLineEndsEndLinesInEveryOperation) {
    std::filesystem::create_directories(Path("src"));
    WriteFile(Path("src/in.txt"), kCrFile);
    for (const CrFileRow& row : kCrFileRows) {
        SCOPED_TRACE(row.operation);
        dialogs.answers.assign(row.answers.begin(), row.answers.end());
        std::filesystem::remove(Path("out.txt"));
        Run(row.operation, Path("src/in.txt"), Path("out.txt"));
        EXPECT_EQ(g_bOperationFailed, 0);
        const bool split = std::string(row.operation) == "Split Files";
        EXPECT_EQ(ReadFile(Path(split ? "out01.txt" : "out.txt")), row.expected);
    }
    EXPECT_EQ(CountFileLines(Path("src/in.txt")), 4);
}

// Beyond memory the lines of a CR file stream through the engines that work on disk, and come
// out as the in-memory path gives them.
TEST_F(LineModel, CrLineEndsBeyondMemoryGiveTheBytesOfTheInMemoryPath) {
    std::string big;
    for (int i = 0; i < 20000; ++i) {
        big += "line " + std::to_string(i % 7000) + "\r";
    }
    std::filesystem::create_directories(Path("src"));
    std::filesystem::create_directories(Path("temp"));
    WriteFile(Path("src/in.txt"), big);
    EXPECT_EQ(CountFileLines(Path("src/in.txt")), 20000);
    for (const CrFileRow& row : kCrFileRows) {
        if (std::string(row.operation) == "Split Files") {
            continue;
        }
        SCOPED_TRACE(row.operation);
        budget = CRunBudget{};
        std::filesystem::remove(Path("memory.txt"));
        Run(row.operation, Path("src/in.txt"), Path("memory.txt"));
        budget.memoryBytes = 64 << 10;
        budget.tempFolder = Path("temp");
        std::filesystem::remove(Path("disk.txt"));
        Run(row.operation, Path("src/in.txt"), Path("disk.txt"));
        EXPECT_EQ(g_bOperationFailed, 0);
        const std::string memory = ReadFile(Path("memory.txt"));
        EXPECT_GE(std::count(memory.begin(), memory.end(), '\r') +
                      std::count(memory.begin(), memory.end(), '\n'),
                  7000);
        EXPECT_TRUE(ReadFile(Path("disk.txt")) == memory);
    }
}

// A small model of the first operations' bytes. A file is judged UTF-16 only by the pattern
// that ASCII with NUL bytes cannot show; anything else here is UTF-8 (é is its only character
// beyond ASCII), with NUL an ordinary character.
enum class Form { Utf8, Utf16Le, Utf16Be };

Form JudgeForm(const std::string& bytes) {
    if (bytes.size() < 4 || bytes.size() % 2 != 0) {
        return Form::Utf8;
    }
    const size_t units = bytes.size() / 2;
    for (const int high : {1, 0}) {
        size_t nul = 0;
        size_t other = 0;
        size_t lineEnds = 0;
        size_t strays = 0;
        for (size_t i = 0; i < units; ++i) {
            const auto hi = static_cast<unsigned char>(bytes[2 * i + high]);
            const auto lo = static_cast<unsigned char>(bytes[2 * i + 1 - high]);
            nul += hi == 0 ? 1 : 0;
            other += lo == 0 ? 1 : 0;
            if (hi == 0 && (lo == '\r' || lo == '\n')) {
                ++lineEnds;
            } else {
                strays += (hi == '\r' || hi == '\n' ? 1 : 0) + (lo == '\r' || lo == '\n' ? 1 : 0);
            }
        }
        if (nul * 10 >= units * 4 && other * 50 <= units && lineEnds > 0 && strays < lineEnds) {
            return high == 1 ? Form::Utf16Le : Form::Utf16Be;
        }
    }
    return Form::Utf8;
}

using Text = std::u32string;

Text Decode(const std::string& bytes, Form form) {
    Text text;
    if (form == Form::Utf8) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\xC3') {
                text += static_cast<char32_t>(0xC0 + (bytes[++i] & 0x3F));
            } else {
                text += static_cast<char32_t>(static_cast<unsigned char>(bytes[i]));
            }
        }
        return text;
    }
    const int high = form == Form::Utf16Le ? 1 : 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text += static_cast<char32_t>(static_cast<unsigned char>(bytes[i + high]) << 8 |
                                      static_cast<unsigned char>(bytes[i + 1 - high]));
    }
    return text;
}

std::string Encode(const Text& text, Form form) {
    std::string out;
    for (const char32_t c : text) {
        if (form == Form::Utf8) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
            continue;
        }
        const char hi = static_cast<char>(c >> 8);
        const char lo = static_cast<char>(c & 0xFF);
        out += form == Form::Utf16Le ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

// A line ends at each LF, whose CR just before it belongs to the line end; the last line
// counts without an end. A text with CRs and no LF ends its lines with CR.
std::vector<Text> SplitLines(Text text) {
    if (text.find(U'\n') == Text::npos) {
        std::replace(text.begin(), text.end(), U'\r', U'\n');
    }
    std::vector<Text> lines;
    Text line;
    for (const char32_t c : text) {
        if (c == U'\n') {
            if (!line.empty() && line.back() == U'\r') {
                line.pop_back();
            }
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

Text JoinLines(const std::vector<Text>& lines, const Text& end) {
    Text out;
    for (const Text& line : lines) {
        out += line + end;
    }
    return out;
}

struct ModelFile {
    std::string bytes;
    Form form;
    std::vector<Text> lines;
};

ModelFile Model(std::string bytes) {
    ModelFile file{std::move(bytes), Form::Utf8, {}};
    file.form = JudgeForm(file.bytes);
    file.lines = SplitLines(Decode(file.bytes, file.form));
    return file;
}

// What each operation writes, by the model.
std::string Expected(const std::string& operation, const ModelFile& source,
                     const ModelFile& second) {
    std::vector<Text> lines = source.lines;
    Text out;
    if (operation == "Quick Sort In Memory") {
        std::stable_sort(lines.begin(), lines.end());
        out = JoinLines(lines, U"\r\n");
    } else if (operation == "Quick Sort In Memory1") {
        std::stable_sort(lines.begin(), lines.end(),
                         [](const Text& a, const Text& b) { return a.size() < b.size(); });
        out = JoinLines(lines, U"\r\n");
    } else if (operation == "Revert Strings") {
        std::reverse(lines.begin(), lines.end());
        out = JoinLines(lines, U"\r\n");
    } else if (operation == "Dedupe Strings") {
        std::vector<Text> distinct;
        for (const Text& line : lines) {
            if (std::find(distinct.begin(), distinct.end(), line) == distinct.end()) {
                distinct.push_back(line);
            }
        }
        out = JoinLines(distinct, U"\n");
    } else if (operation == "Combine Files") {
        out = JoinLines(lines, U"\r\n") + JoinLines(second.lines, U"\r\n");
    } else if (operation == "Copy to Clipboard") {
        out = JoinLines(lines, U"\r\n") + U"x\r\n";  // the clipboard's "x\n"
    }
    return Encode(out, source.form);
}

TEST_F(LineModel, ShortFilesOfTrickyBytesComeOutAsTheModelSays) {
    const std::vector<std::string> tokens = {"a", "b",  "A",    "B",  "-",        ".",
                                             ",", "\r", "\n",   "\r\n", std::string(1, '\0'),
                                             "\xC3\xA9"};
    const char* const operations[] = {"Quick Sort In Memory", "Quick Sort In Memory1",
                                      "Revert Strings",       "Dedupe Strings",
                                      "Combine Files",        "Copy to Clipboard"};
    std::mt19937 random(20261214);
    const auto randomFile = [&] {
        std::string bytes;
        const size_t count = 1 + random() % 12;
        for (size_t i = 0; i < count; ++i) {
            bytes += tokens[random() % tokens.size()];
        }
        return bytes;
    };
    clipboard.text = "x\n";
    size_t utf16 = 0;
    size_t mismatches = 0;
    constexpr int kFiles = 2000;
    for (int i = 0; i < kFiles && mismatches < 10; ++i) {
        const ModelFile source = Model(randomFile());
        ModelFile second = Model(randomFile());
        // The second file is read in the source's encoding unless it shows its own pattern.
        utf16 += source.form != Form::Utf8 ? 1 : 0;
        WriteFile(Path("in.txt"), source.bytes);
        WriteFile(Path("second.txt"), second.bytes);
        for (const char* operation : operations) {
            dialogs.answers = {Path("second.txt")};
            dialogs.messages.clear();
            std::filesystem::remove(Path("out.txt"));
            // The flag stays set once raised: each run is judged by its own.
            g_bOperationFailed = 0;
            Run(operation, Path("in.txt"), Path("out.txt"));
            const std::string got = ReadFile(Path("out.txt"));
            const std::string want = Expected(operation, source, second);
            if (g_bOperationFailed != 0 || got != want) {
                ++mismatches;
                ADD_FAILURE() << operation << " on " << testing::PrintToString(source.bytes)
                              << " (second " << testing::PrintToString(second.bytes)
                              << "): got " << testing::PrintToString(got) << ", want "
                              << testing::PrintToString(want);
            }
        }
    }
    // The pattern does show now and then, so both judgements are met.
    EXPECT_GT(utf16, 0u);
}

}  // namespace
