/*
 * Three line-by-line operations on a source, each opened with OpenLineSource, which hands over the
 * first line before a do/while loop fetches the rest with Next. FindWord reports each line that
 * contains a prompted word to the find-results dialog. GenerateFolders creates one folder for each
 * distinct first character of the lines, beside the target path. CopyToClipboard copies the lines
 * to the target and then appends the clipboard text. Each one checks SourceReadToEnd before it
 * passes its counts to the run control, when there is one.
 */
#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "base/app/basedapp.h"
#include "base/dialogs/userdialogs.h"
#include "base/fileutil/fileutil.h"
#include "base/fileutil/path.h"
#include "base/io/linebuffer.h"
#include "base/io/linereader.h"
#include "base/io/targetwriter.h"
#include "base/ops/operationtargets.h"
#include "base/ops/textoperations.h"
#include "base/platform/path.h"
#include "base/run/runcontrol.h"
#include "base/text/characters.h"
#include "base/trace/logger.h"
#include "base/trace/traceevent.h"

namespace {

// Whether a folder name of one character can exist on this system.
bool IsFolderNameChar(char c) {
#ifdef _WIN32
    // Bytes from 0x20 up are accepted unless they are one of the nine characters that Windows
    // reserves in names.
    return static_cast<unsigned char>(c) >= 0x20 &&
           std::string_view("<>:\"/\\|?*").find(c) == std::string_view::npos;
#else
    // Elsewhere only the separator and NUL are refused.
    return c != '/' && c != '\0';
#endif
}

}  // namespace

bool CTextOperations::FindWord(std::string source, std::string) {
    const auto word = Prompt("Enter word what need to find");
    // A cancelled prompt marks the operation failed before the source is opened.
    if (!word) {
        g_bOperationFailed = 1;
        return false;
    }
    CLineReader reader;
    std::string_view line;
    if (!OpenLineSource(source, reader, line, CRunControl::Phase::Searching)) {
        return false;
    }
    IUserDialogs& dialogs = CBasedApp::CurrentDialogs();
    // The results list is started before any line is read, so hits can be added to it as they are
    // found.
    dialogs.BeginFindResults(*word, source);
    CRunControl* control = Control();
    const std::string_view sought = *word;
    // Line numbers start at zero and are reported as they are.
    uint64_t number = 0;
    uint64_t hits = 0;
    do {
        // Only the first occurrence counts; the start and the end of the line are no spaces.
        const size_t pos = line.find(sought);
        if (pos != std::string_view::npos) {
            const size_t after = pos + sought.size();
            const bool spaceBefore = pos > 0 && line[pos - 1] == ' ';
            const bool spaceAfter = after < line.size() && line[after] == ' ';
            // A space is needed on both sides of the match: in "a cat sat", searching "cat" gives
            // pos 2 and after 5, and line[1] and line[5] are both spaces, so it is whole; in "a
            // cats", line[5] is 's', so it is not.
            const bool wholeWord = spaceBefore && spaceAfter;
            const std::string text =
                std::string(wholeWord ? "Finded word on line" : "Fended charline on line") +
                FormatNumber(static_cast<int64_t>(number), false);
            // Lines past 2147483647 are all shown with that number.
            const auto shown = static_cast<int32_t>(
                std::min<uint64_t>(number, std::numeric_limits<int32_t>::max()));
            dialogs.ReportFindHit({shown, wholeWord, line, text});
            ++hits;
        }
        // Every line is counted, so after the loop `number` is the number of lines read.
        ++number;
    } while (reader.Next(line));
    // Nothing is counted when SourceReadToEnd rejects the read.
    if (!SourceReadToEnd(source, reader)) {
        return false;
    }
    if (control) {
        control->CountRead(number);
        control->SetOutcome(hits, hits == 1 ? "hit" : "hits");
    }
    return true;
}

bool CTextOperations::GenerateFolders(std::string source, std::string target) {
    CLineReader reader;
    std::string_view line;
    if (!OpenLineSource(source, reader, line, CRunControl::Phase::Creating)) {
        return false;
    }
    // An empty target fails the run, but only after the source has been opened.
    if (target.empty()) {
        return Fail("Set tagert patch", MsgOwner::None);
    }
    // Each folder's path is this location and the name joined as strings.
    const std::string location = CPath(target).GetLocation();
    CRunControl* control = Control();
    // A folder is named by one character: each is created once, whatever the number of lines.
    std::array<bool, 128> tried{};
    // Characters of more than one byte are remembered by their bytes.
    std::unordered_set<std::string> triedOthers;
    bool triedSpace = false;
    uint64_t lines = 0;
    uint64_t created = 0;
    do {
        ++lines;
        // A folder named by a single space would be all but invisible.
        const bool space = line.empty() || line.front() == ' ';
        const auto first = static_cast<unsigned char>(space ? ' ' : line.front());
        std::string name;
        if (space) {
            if (triedSpace) {
                // A continue in a do/while loop jumps to the condition, so reader.Next still runs
                // for skipped lines.
                continue;
            }
            triedSpace = true;
            name = "Space";
        } else if (first < 0x80) {
            if (tried[first]) {
                continue;
            }
            // The character is marked before the name is checked, so an unusable character is
            // checked only once.
            tried[first] = true;
            if (!IsFolderNameChar(line.front())) {
                continue;
            }
            name.assign(1, line.front());
        } else {
            // The whole first character; one that stands for a byte of no meaning in the file's
            // encoding names the folder by that byte.
            const std::string_view character = line.substr(0, CharacterSize(line));
            // emplace reports false for a character that was already seen.
            if (!triedOthers.emplace(character).second) {
                continue;
            }
            unsigned char byte = 0;
            name = IsByteCharacter(character, byte) ? std::string(1, static_cast<char>(byte))
                                                    : std::string(character);
        }
        // An existing folder, a missing location or a refused name just leaves this line out.
        std::error_code ec;
        // The error_code overload does not throw, and it returns false for a folder that already
        // exists.
        if (std::filesystem::create_directory(platform::PathFromUtf8(location + name), ec)) {
            ++created;
        }
    } while (reader.Next(line));
    if (!SourceReadToEnd(source, reader)) {
        return false;
    }
    if (control) {
        // Every line is counted, including the skipped ones.
        control->CountRead(lines);
        control->SetOutcome(created, created == 1 ? "folder created" : "folders created");
    }
    return true;
}

bool CTextOperations::CopyToClipboard(std::string source, std::string target) {
    CLineReader reader;
    std::string_view line;
    if (!OpenLineSource(source, reader, line, CRunControl::Phase::Writing)) {
        return false;
    }
    CTargetWriter writer;
    // The target is written in the source's encoding.
    writer.SetEncoding(reader.Encoding());
    ApplyLineEnds(writer, source);
    if (!OpenTarget(writer, target)) {
        return false;
    }
    CRunControl* control = Control();
    // OpenLineSource already used up the first line, so it is written here; CopyLines copies the
    // rest and returns their count, hence the 1 +.
    writer.WriteLine(line);
    const uint64_t lines = 1 + CopyLines(reader, writer);
    if (!SourceReadToEnd(source, reader)) {
        return false;
    }
    CheckStop(control);
    // The clipboard text goes after the last source line and is not counted among the lines.
    writer.WriteText(GetClipboardText());
    if (!CommitTarget(writer, target)) {
        return false;
    }
    if (control) {
        control->CountRead(lines);
        control->CountWritten(lines);
    }
    return true;
}
