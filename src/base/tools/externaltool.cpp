#include "base/tools/externaltool.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <system_error>

#include "base/dialogs/messages.h"
#include "base/fileutil/path.h"
#include "base/fileutil/textfile.h"
#include "base/io/targetwriter.h"
#include "base/platform/file.h"

namespace {

constexpr const char* kFileVersion = "1.1";
constexpr const char* kLaunchFailedText =
    "Application is unable to execute!. Check its parameters.";

// Why a file is no tools file that can be read whole and at once.
enum class Refusal { None, NotRegular, TooLarge };

Refusal RefusalOf(const platform::FileInfo& st) {
    if (st.type != platform::FileType::Regular) {
        return Refusal::NotRegular;
    }
    if (st.size > kMaxExternalToolsFileSize) {
        return Refusal::TooLarge;
    }
    return Refusal::None;
}

void ReportLoadRefused(const std::string& fileName, Refusal refusal) {
    dialogs::ErrorMessage(
        "Can't load file " + fileName + "\n" +
        (refusal == Refusal::TooLarge ? "It is larger than 1 MB." : "It is not a regular file."));
}

// Reads the whole file into `data`; a refused file is reported to the user. `complete` is
// cleared when a read failed part way (what came before stays in `data`).
enum class ReadResult { Read, NotOpened, Refused };
ReadResult ReadToolsFile(const std::string& fileName, std::string& data, bool& complete) {
    // Looked at before opening: opening a pipe for reading waits for a writer, and a device
    // may never end.
    platform::FileInfo st;
    if (platform::PathInfo(fileName, st) != 0) {
        return ReadResult::NotOpened;
    }
    Refusal refusal = RefusalOf(st);
    if (refusal != Refusal::None) {
        ReportLoadRefused(fileName, refusal);
        return ReadResult::Refused;
    }
    // Should the name have become a pipe since, the open does not wait, and the descriptor is
    // looked at again.
    platform::NativeFile fd = platform::kNoFile;
    if (platform::OpenFile(fileName, platform::kOpenRead | platform::kOpenNoWait, fd) != 0) {
        return ReadResult::NotOpened;
    }
    refusal = platform::HandleInfo(fd, st) == 0 ? RefusalOf(st) : Refusal::NotRegular;
    complete = true;
    char buffer[1 << 14];
    while (refusal == Refusal::None) {
        size_t n = 0;
        const int error = platform::ReadOnce(fd, buffer, sizeof buffer, n);
        if (error != 0 || n == 0) {
            complete = error == 0;
            break;
        }
        data.append(buffer, n);
        // The file may have grown since it was looked at.
        if (data.size() > kMaxExternalToolsFileSize) {
            refusal = Refusal::TooLarge;
        }
    }
    platform::CloseFile(fd);
    if (refusal != Refusal::None) {
        data.clear();
        ReportLoadRefused(fileName, refusal);
        return ReadResult::Refused;
    }
    return ReadResult::Read;
}

std::string FailureText(const CTargetWriter& writer) {
    const std::string text = writer.ErrorText();
    return text.empty() ? std::generic_category().message(EIO) : text;
}

// Leading blanks skipped, then the decimal digits up to the first other character; no digits
// give 0. Numbers too large for a key code read as the largest one, which no key has.
uint16_t LenientNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(text[i] - '0'), 0xFFFF);
    }
    return static_cast<uint16_t>(value);
}

void ParseKeyLine(std::string_view line, CExternalTool& tool) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        tool.m_wVirtualKey = 0;
        tool.m_wModifiers = LenientNumber(line);
        return;
    }
    tool.m_wVirtualKey = LenientNumber(line.substr(0, space));
    tool.m_wModifiers = LenientNumber(line.substr(space));
}

// A line break inside a field would shift every later line of the file, and with it every
// later tool; it is written as a space.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

bool LoadExternalTools(const std::string& fileName, CExternalToolArray& tools) {
    std::string data;
    bool complete = true;
    if (ReadToolsFile(fileName, data, complete) != ReadResult::Read) {
        return false;
    }
    if (!complete) {
        // Keep the whole lines that came before the failure.
        const size_t lastEnd = data.rfind('\n');
        data.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    }

    const std::vector<std::string> lines = SplitTextLines(data);
    size_t next = 1;  // the version line is not needed
    auto take = [&]() { return next < lines.size() ? lines[next++] : std::string(); };
    while (next < lines.size()) {
        auto tool = std::make_unique<CExternalTool>();
        tool->m_strTitle = take();
        tool->m_strCommand = take();
        tool->m_strArguments = take();
        tool->m_strHotKeyText = take();
        ParseKeyLine(take(), *tool);
        tools.push_back(std::move(tool));
    }
    return complete;
}

namespace {

// Empty when the list was saved, otherwise why not.
std::string WriteToolsFile(const std::string& fileName, const CExternalToolArray& tools) {
    platform::FileInfo st;
    if (platform::PathInfo(fileName, st) == 0) {
        // A file that loading refuses was never read, so replacing it would destroy what the
        // user keeps there; and writing into a pipe would wait for a reader.
        switch (RefusalOf(st)) {
            case Refusal::NotRegular:
                return "It is not a regular file.";
            case Refusal::TooLarge:
                return "It is larger than 1 MB and was not loaded, so it is left as it is.";
            case Refusal::None:
                break;
        }
    }
    CTargetWriter writer;
    if (!writer.Open(fileName)) {
        return FailureText(writer);
    }
    writer.WriteLine(kFileVersion);
    for (const auto& tool : tools) {
        writer.WriteLine(OneLine(tool->m_strTitle));
        writer.WriteLine(OneLine(tool->m_strCommand));
        writer.WriteLine(OneLine(tool->m_strArguments));
        writer.WriteLine(OneLine(tool->m_strHotKeyText));
        writer.WriteLine(std::to_string(tool->m_wVirtualKey) + " " +
                         std::to_string(tool->m_wModifiers));
    }
    return writer.Commit() ? std::string() : FailureText(writer);
}

}  // namespace

bool SaveExternalTools(const std::string& fileName, const CExternalToolArray& tools) {
    return WriteToolsFile(fileName, tools).empty();
}

bool SaveExternalToolsOrTell(const std::string& fileName, const CExternalToolArray& tools) {
    const std::string why = WriteToolsFile(fileName, tools);
    if (why.empty()) {
        return true;
    }
    dialogs::ErrorMessage("Can't save file " + fileName + "\n" + why);
    return false;
}

ToolsMenu BuildToolsMenu(const CExternalToolArray& tools) {
    ToolsMenu menu;
    menu.separator = !tools.empty();
    const size_t count = std::min(tools.size(), static_cast<size_t>(kMaxMenuTools));
    for (size_t i = 0; i < count; ++i) {
        const CExternalTool& tool = *tools[i];
        std::string text = tool.m_strTitle;
        if (!tool.m_strHotKeyText.empty()) {
            text += "\t        " + tool.m_strHotKeyText;
        }
        menu.items.push_back({kFirstToolCommandId + static_cast<int>(i), std::move(text)});
    }
    return menu;
}

int ToolIndexFromCommandId(int commandId) {
    if (commandId < kFirstToolCommandId || commandId > kLastToolCommandId) {
        return -1;
    }
    return commandId - kFirstToolCommandId;
}

int FindHotKeyTool(const CExternalToolArray& tools, uint16_t virtualKey, bool shift, bool ctrl,
                   bool alt) {
    if (virtualKey == 0) {
        return -1;
    }
    const uint16_t held = static_cast<uint16_t>((shift ? kHotKeyShift : 0) |
                                                (ctrl ? kHotKeyCtrl : 0) | (alt ? kHotKeyAlt : 0));
    constexpr uint16_t kModifierMask = kHotKeyShift | kHotKeyCtrl | kHotKeyAlt;
    for (size_t i = 0; i < tools.size(); ++i) {
        // Other bits of the hot key editor's flags (the extended-key bit) are no modifier keys.
        if (tools[i]->m_wVirtualKey == virtualKey &&
            (tools[i]->m_wModifiers & kModifierMask) == held) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

namespace {

// The source's folder as a tool wants it: without the separator at its end, unless it is a root
// ("/", "C:\\").
std::string SourceFolder(const std::string& source) {
    if (source.empty()) {
        return {};
    }
    const CPath path(source);
    std::string folder = path.GetLocation();
    const bool root = folder.size() <= 1 || (folder.size() == 3 && folder[1] == ':');
    if (!root && folder.back() == path.Separator()) {
        folder.pop_back();
    }
    return folder;
}

// Replaces the placeholders of one argument in one pass, so that a path which happens to hold
// "$(TARGET)" is never expanded again.
std::string ExpandPlaceholders(std::string_view part, const ToolPaths& paths,
                               const std::string& folder) {
    const std::pair<std::string_view, const std::string*> names[] = {
        {"$(SOURCE_DIR)", &folder}, {"$(SOURCE)", &paths.source}, {"$(TARGET)", &paths.target}};
    std::string out;
    size_t at = 0;
    while (at < part.size()) {
        const auto* hit = std::find_if(std::begin(names), std::end(names), [&](const auto& name) {
            return part.substr(at, name.first.size()) == name.first;
        });
        if (hit == std::end(names)) {
            out += part[at++];
        } else {
            out += *hit->second;
            at += hit->first.size();
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> ExpandToolArguments(const std::string& arguments,
                                             const ToolPaths& paths) {
    std::vector<std::string> parts;
    std::string part;
    bool inPart = false;
    char quote = 0;
    for (const char c : arguments) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                part += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            inPart = true;
        } else if (c == ' ' || c == '\t') {
            if (inPart) {
                parts.push_back(std::move(part));
                part.clear();
                inPart = false;
            }
        } else {
            part += c;
            inPart = true;
        }
    }
    if (inPart) {
        parts.push_back(std::move(part));
    }
    const std::string folder = SourceFolder(paths.source);
    for (std::string& each : parts) {
        each = ExpandPlaceholders(each, paths, folder);
    }
    return parts;
}

bool LaunchExternalTool(const CExternalToolArray& tools, int index, ILauncher& launcher,
                        const ToolPaths& paths) {
    if (index < 0 || static_cast<size_t>(index) >= tools.size()) {
        return false;
    }
    const CExternalTool& tool = *tools[static_cast<size_t>(index)];
    if (launcher.Open(tool.m_strCommand, ExpandToolArguments(tool.m_strArguments, paths))) {
        return true;
    }
    dialogs::WarningMessage(kLaunchFailedText, "Warning");
    return false;
}
