// The operations that turn each line by itself into lines of the target: keep or remove the
// lines that hold a text or match a regular expression, replace or extract what an expression
// matches, add to, number, join and split lines. Each reads its source once, as it comes, and
// writes as it goes, so that what it holds is one line, whatever the size of the file; the
// target is written in the source's encoding with the source's line ends.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/app/basedapp.h"
#include "base/disk/externalmember.h"
#include "base/fileutil/fileutil.h"
#include "base/io/linebuffer.h"
#include "base/io/plaintextsource.h"
#include "base/io/targetwriter.h"
#include "base/lines/linefeeds.h"
#include "base/ops/operationtargets.h"
#include "base/ops/textoperations.h"
#include "base/run/progressrun.h"
#include "base/run/runcontrol.h"
#include "base/text/pattern.h"

// What the target gets for each line, and what the summary says beyond lines read and written.
struct CTextOperations::LineRewriting {
    // Writes what the line turns into, each line of it ended with EndLine; returns the number
    // of lines written.
    std::function<uint64_t(std::string_view line, CTargetWriter& writer)> line;
    // Where it can, takes many whole lines at once instead (`count` of them, each with its line
    // end as the file has it) and writes what they turn into; returns the number of lines
    // written. May be empty.
    std::function<uint64_t(std::string_view lines, uint64_t count, CTargetWriter& writer)> lines;
    // Writes what follows the last line; returns the number of lines written. May be empty.
    std::function<uint64_t(CTargetWriter& writer)> end;
    // The count of the summary's outcome, and its words; no outcome without them.
    uint64_t outcome = 0;
    const char* one = nullptr;
    const char* many = nullptr;
};

bool CTextOperations::RewriteLines(std::string source, const std::string& target,
                                   LineRewriting& rewriting) {
    CPlainTextSource pipeCopy;
    if (!SpoolPipe(source, pipeCopy, source)) {
        return false;
    }
    CPlainTextSource plain;
    if (!OpenSourceWithLines(source, plain)) {
        return false;
    }
    const MemberFile text{plain.Path(), Shown(source)};
    CTargetWriter writer;
    writer.SetEncoding(plain.Encoding());
    ApplyLineEnds(writer, source, true);
    if (!OpenOperationTarget(writer, target)) {
        return false;
    }
    // A line longer than the read buffer comes in pieces; it is put together here, since a
    // match may span pieces. Only such a line is copied.
    std::string pieces;
    uint64_t written = 0;
    const LineSink sink = [&](std::string_view piece, bool ends) {
        if (!ends) {
            pieces.append(piece);
            return true;
        }
        if (pieces.empty()) {
            written += rewriting.line(piece, writer);
        } else {
            pieces.append(piece);
            written += rewriting.line(pieces, writer);
            pieces.clear();
            pieces.shrink_to_fit();
        }
        return !writer.Failed();
    };
    BeginPhase(Control(), CRunControl::Phase::Writing, plain.Size());
    uint64_t lines = 0;
    std::string why;
    // Lines copied as they are get their line ends from the writer as lines ended with EndLine
    // do, as long as it changes them.
    const bool inBlocks = rewriting.lines && writer.LineEnds() != TargetLineEnds::Keep;
    const BlockSink blocks = [&](std::string_view many, uint64_t count) {
        written += rewriting.lines(many, count, writer);
        return !writer.Failed();
    };
    const bool read = inBlocks ? StreamFileBlocks(text, Budget(), Control(), blocks, sink, lines, &why)
                               : StreamFileLines(text, Budget(), Control(), sink, lines, &why);
    if (!read) {
        writer.Discard();
        return Fail(why);
    }
    if (rewriting.end) {
        written += rewriting.end(writer);
    }
    if (rewriting.one) {
        return FinishLineTarget(writer, target, lines, written, rewriting.outcome, rewriting.one,
                                rewriting.many);
    }
    if (CRunControl* control = Control()) {
        control->CountRead(lines);
        control->CountWritten(written);
    }
    return CommitTarget(writer, target);
}

bool CTextOperations::PickLines(std::string source, const std::string& target, bool keep,
                                const CPattern& pattern) {
    LineRewriting picking;
    picking.line = [&](std::string_view line, CTargetWriter& writer) -> uint64_t {
        if (pattern.Finds(line) != keep) {
            ++picking.outcome;
            return 0;
        }
        writer.Write(line);
        writer.EndLine();
        return 1;
    };
    if (pattern.SearchesLines()) {
        // Only the lines the search lands in are looked at one by one; the lines between are
        // passed over, or written as they are, at the speed of the search.
        picking.lines = [&](std::string_view many, uint64_t count,
                            CTargetWriter& writer) -> uint64_t {
            uint64_t found = 0;
            size_t copied = 0;  // where the lines not yet written start, when keeping the rest
            size_t at = 0;
            while (at < many.size()) {
                const char* hit = pattern.FindInLines(many, at);
                if (!hit) {
                    break;
                }
                const char* before = LastLineFeed(many.data() + at, hit - (many.data() + at));
                const size_t start = before ? before + 1 - many.data() : at;
                const size_t end = many.find('\n', hit - many.data());
                std::string_view line = many.substr(start, end - start);
                if (!line.empty() && line.back() == '\r') {
                    line.remove_suffix(1);
                }
                at = end + 1;
                if (!pattern.Finds(line)) {
                    continue;
                }
                ++found;
                if (keep) {
                    writer.Write(many.substr(start, at - start));
                } else {
                    writer.Write(many.substr(copied, start - copied));
                    copied = at;
                }
            }
            if (!keep) {
                writer.Write(many.substr(copied));
            }
            picking.outcome += keep ? count - found : found;
            return keep ? found : count - found;
        };
    }
    picking.one = "line removed";
    picking.many = "lines removed";
    return RewriteLines(std::move(source), target, picking);
}

namespace {

// The text typed at a prompt; none when the user cancelled, and then the run counts as failed.
bool Answered(const std::optional<std::string>& answer) {
    if (!answer) {
        g_bOperationFailed = 1;
    }
    return answer.has_value();
}

}  // namespace

bool CTextOperations::PickByText(std::string source, const std::string& target, bool keep) {
    const auto text = Prompt("Text to look for");
    if (!Answered(text)) {
        return false;
    }
    CPattern pattern;
    pattern.SetText(*text);
    return PickLines(std::move(source), target, keep, pattern);
}

bool CTextOperations::AskExpression(CPattern& pattern) {
    const auto expression = Prompt("Regular expression");
    if (!Answered(expression)) {
        return false;
    }
    std::string why;
    return pattern.Compile(*expression, &why) || Fail(why);
}

bool CTextOperations::KeepLinesContaining(std::string source, std::string target) {
    return PickByText(std::move(source), target, true);
}

bool CTextOperations::RemoveLinesContaining(std::string source, std::string target) {
    return PickByText(std::move(source), target, false);
}

bool CTextOperations::KeepLinesMatching(std::string source, std::string target) {
    CPattern pattern;
    return AskExpression(pattern) && PickLines(std::move(source), target, true, pattern);
}

bool CTextOperations::RemoveLinesMatching(std::string source, std::string target) {
    CPattern pattern;
    return AskExpression(pattern) && PickLines(std::move(source), target, false, pattern);
}

bool CTextOperations::ReplaceInLines(std::string source, std::string target) {
    CPattern pattern;
    if (!AskExpression(pattern)) {
        return false;
    }
    std::string why;
    const auto replacement = Prompt("Replace with");
    if (!Answered(replacement)) {
        return false;
    }
    if (!pattern.SetReplacement(*replacement, &why)) {
        return Fail(why);
    }
    std::string replaced;
    LineRewriting replacing;
    replacing.line = [&](std::string_view line, CTargetWriter& writer) -> uint64_t {
        replaced.clear();
        replacing.outcome += pattern.Replace(line, replaced);
        writer.Write(replaced);
        writer.EndLine();
        return 1;
    };
    replacing.one = "replacement";
    replacing.many = "replacements";
    return RewriteLines(std::move(source), target, replacing);
}

bool CTextOperations::ExtractMatches(std::string source, std::string target) {
    CPattern pattern;
    if (!AskExpression(pattern)) {
        return false;
    }
    LineRewriting extracting;
    extracting.line = [&](std::string_view line, CTargetWriter& writer) -> uint64_t {
        return pattern.Extract(line, [&writer](std::string_view match) {
            writer.Write(match);
            writer.EndLine();
        });
    };
    return RewriteLines(std::move(source), target, extracting);
}

bool CTextOperations::AddToLines(std::string source, std::string target) {
    const auto before = Prompt("Text before each line");
    if (!Answered(before)) {
        return false;
    }
    const auto after = Prompt("Text after each line");
    if (!Answered(after)) {
        return false;
    }
    const std::string head = UnescapeTabs(*before);
    const std::string tail = UnescapeTabs(*after);
    LineRewriting adding;
    adding.line = [&](std::string_view line, CTargetWriter& writer) -> uint64_t {
        writer.Write(head);
        writer.Write(line);
        writer.Write(tail);
        writer.EndLine();
        return 1;
    };
    return RewriteLines(std::move(source), target, adding);
}

bool CTextOperations::NumberLines(std::string source, std::string target) {
    const auto typed = Prompt("First number", "1");
    if (!Answered(typed)) {
        return false;
    }
    std::string_view digits = *typed;
    digits.remove_prefix(std::min(digits.find_first_not_of(" \t"), digits.size()));
    digits = digits.substr(0, digits.find_last_not_of(" \t") + 1);
    int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return Fail("Can't Number Lines\nThe first number must be a whole number");
    }
    LineRewriting numbering;
    numbering.line = [&](std::string_view line, CTargetWriter& writer) -> uint64_t {
        char text[24];
        const auto written = std::to_chars(text, text + sizeof text, number);
        writer.Write(text, static_cast<size_t>(written.ptr - text));
        writer.Write("\t", 1);
        writer.Write(line);
        writer.EndLine();
        ++number;
        return 1;
    };
    return RewriteLines(std::move(source), target, numbering);
}

bool CTextOperations::JoinLines(std::string source, std::string target) {
    const auto typed = Prompt("Separator");
    if (!Answered(typed)) {
        return false;
    }
    const std::string separator = UnescapeTabs(*typed);
    bool first = true;
    LineRewriting joining;
    joining.line = [&](std::string_view line, CTargetWriter& writer) -> uint64_t {
        if (!first) {
            writer.Write(separator);
        }
        first = false;
        writer.Write(line);
        return 0;
    };
    joining.end = [](CTargetWriter& writer) -> uint64_t {
        writer.EndLine();
        return 1;
    };
    return RewriteLines(std::move(source), target, joining);
}

bool CTextOperations::SplitLinesAt(std::string source, std::string target) {
    const auto typed = Prompt("Separator");
    if (!Answered(typed)) {
        return false;
    }
    const std::string separator = UnescapeTabs(*typed);
    if (separator.empty()) {
        return Fail("Can't Split Lines\nThe separator is empty");
    }
    LineRewriting splitting;
    splitting.line = [&](std::string_view line, CTargetWriter& writer) -> uint64_t {
        uint64_t written = 1;
        for (size_t at = line.find(separator); at != std::string_view::npos;
             at = line.find(separator)) {
            writer.Write(line.substr(0, at));
            writer.EndLine();
            line.remove_prefix(at + separator.size());
            ++written;
        }
        writer.Write(line);
        writer.EndLine();
        return written;
    };
    return RewriteLines(std::move(source), target, splitting);
}
