/*
 * Splits a path text into drive, directory, title and extension under Windows or POSIX rules, and
 * can split off trailing command-line arguments. The constructor fixes the rules once, turning
 * Native into the platform's, and then SetPath does all the parsing: arguments first, then
 * surrounding quotes, then the splitter of the chosen rules fills the members. Getters only join
 * these members, except GetDirPart, which splits the directory on first use and keeps the
 * components until the next SetPath.
 */
#include "base/fileutil/path.h"

#include <algorithm>
#include <utility>

namespace {

// Resolved once at construction, so m_style is never Native afterwards and IsWindows needs no
// platform test.
PathStyle Resolve(PathStyle style) {
    if (style != PathStyle::Native) {
        return style;
    }
#ifdef _WIN32
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Where the argument part begins: the first blank outside double quotes, or npos.
size_t FindArgumentBlank(const std::string& text) {
    // A quote toggles the state, so in "\"C:\\My Files\\a.exe\" -v" the blank inside the quotes is
    // skipped and the blank before "-v" is returned.
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (IsBlank(text[i]) && !quoted) {
            return i;
        }
    }
    return std::string::npos;
}

std::string WithoutQuotes(std::string text) {
    std::erase(text, '"');
    return text;
}

struct SplitParts {
    std::string drive;
    std::string dir;
    std::string name;  // without the extension
    std::string ext;   // with its dot
};

// The classic splitter: an optional "X:" drive, the directory up to the last slash of either
// kind, and the extension from the last dot of the name.
SplitParts SplitWindows(const std::string& path) {
    SplitParts parts;
    size_t rest = 0;
    // Only the second character is tested, so "C:x" gives drive "C:" and "ab:c" gives no drive.
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        rest = 2;
    }
    size_t slash = path.find_last_of("\\/");
    size_t nameStart = rest;
    // A slash inside the drive cannot start the directory; for "C:\a.txt" the slash at 2 gives dir
    // "\" and name "a.txt".
    if (slash != std::string::npos && slash >= rest) {
        parts.dir = path.substr(rest, slash + 1 - rest);
        nameStart = slash + 1;
    }
    std::string name = path.substr(nameStart);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        parts.ext = name.substr(dot);
        name.resize(dot);
    }
    parts.name = std::move(name);
    return parts;
}

// POSIX: '/' is the only separator, and a dot at either end of the name (".bashrc", "file.",
// "..") is part of the name rather than the start of an extension.
SplitParts SplitPosix(const std::string& path) {
    SplitParts parts;
    size_t slash = path.rfind('/');
    size_t nameStart = 0;
    if (slash != std::string::npos) {
        parts.dir = path.substr(0, slash + 1);
        nameStart = slash + 1;
    }
    std::string name = path.substr(nameStart);
    size_t dot = name.rfind('.');
    // For ".bashrc" the dot at 0 and for "file." the dot at the end leave the whole text as the
    // name.
    if (dot != std::string::npos && dot != 0 && dot + 1 != name.size()) {
        parts.ext = name.substr(dot);
        name.resize(dot);
    }
    parts.name = std::move(name);
    return parts;
}

}  // namespace

CPath::CPath(std::string path, bool isFolder, bool hasArguments, PathStyle style)
    : m_style(Resolve(style)) {
    SetPath(std::move(path), isFolder, hasArguments);
}

CPath::~CPath() = default;

char CPath::Separator() const {
    return IsWindows() ? '\\' : '/';
}

void CPath::EnsureSeparator(std::string& dir) const {
    if (!dir.empty() && !IsSeparator(dir.back())) {
        dir += Separator();
    }
}

void CPath::SetPath(std::string path, bool isFolder, bool hasArguments) {
    // Everything is reset, so that a reused object never keeps parts of its previous path.
    m_sDrive.clear();
    m_arDirParts.clear();
    m_sDir.clear();
    m_sTitle.clear();
    m_sExt.clear();
    m_sArgs.clear();
    m_arArguments.clear();
    m_bRelative = false;
    m_sFull = std::move(path);

    // m_sFull keeps the text exactly as given, arguments and quotes included; only this copy is
    // cut down.
    std::string text = m_sFull;
    if (hasArguments) {
        // Arguments are split off before the quotes are stripped, so a quoted program path
        // followed by arguments still ends in a quote here.
        size_t blank = FindArgumentBlank(text);
        if (blank != std::string::npos) {
            m_sArgs = text.substr(blank + 1);
            text.erase(blank);
            ParseArguments();
        }
    }
    // Only one pair that encloses the whole remaining text is removed.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    // An empty path leaves every part empty and m_bRelative false.
    if (text.empty()) {
        return;
    }

    SplitParts parts = IsWindows() ? SplitWindows(text) : SplitPosix(text);
    m_sDrive = std::move(parts.drive);
    m_sDir = std::move(parts.dir);
    if (IsWindows()) {
        std::replace(m_sDir.begin(), m_sDir.end(), '/', '\\');
    }
    // The name and extension join the directory: "C:\data\in" as a folder gives dir "\data\in\"
    // and an empty title, so no extension is kept.
    if (isFolder) {
        EnsureSeparator(m_sDir);
        m_sDir += parts.name + parts.ext;
        EnsureSeparator(m_sDir);
    } else {
        m_sTitle = std::move(parts.name);
    }
    // Removing the dot gives "txt" for "a.txt"; GetExtWithDot puts it back.
    if (!m_sTitle.empty()) {
        m_sExt = parts.ext;
        std::erase(m_sExt, '.');
    }
    // Judged on the final directory, so that a bare folder name ("data" as a folder) is relative.
    m_bRelative = !m_sDir.empty() && m_sDir.front() != Separator();
}

std::string CPath::GetLocation() const {
    return m_sDrive + m_sDir;
}

std::string CPath::GetFileTitle() const {
    return m_sTitle;
}

std::string CPath::GetExtWithDot() const {
    // Without an extension there is no lone dot, so GetFileName of "file" is "file".
    return m_sExt.empty() ? std::string() : "." + m_sExt;
}

std::string CPath::GetFileName() const {
    return m_sTitle + GetExtWithDot();
}

// The components are computed once, on the first call with index >= 0, and cached in m_arDirParts;
// SetPath clears the cache.
std::string CPath::GetDirPart(int index) {
    if (index < 0) {
        return m_sDir;
    }
    if (m_arDirParts.empty()) {
        const char sep = Separator();
        size_t start = 0;
        // The root is skipped so that it yields no empty first component: "C:\data\in\" starts at
        // 1 and gives "data", "in"; "\\server\share\" starts at 2.
        if (!m_bRelative && !m_sDir.empty()) {
            if (IsWindows()) {
                // Two leading backslashes only for a network path; a rooted path has one.
                bool network = m_sDrive.empty() && m_sDir.size() >= 2 && m_sDir[1] == '\\';
                start = network ? 2 : 1;
            } else {
                // POSIX skips every leading slash, so "//data/" still gives "data" as component 0;
                // a directory of only slashes gives none.
                start = m_sDir.find_first_not_of('/');
                start = start == std::string::npos ? m_sDir.size() : start;
            }
        }
        // Each component ends at a separator; text after the last separator is not a component.
        for (size_t sepPos = m_sDir.find(sep, start); sepPos != std::string::npos;
             sepPos = m_sDir.find(sep, start)) {
            m_arDirParts.push_back(m_sDir.substr(start, sepPos - start));
            start = sepPos + 1;
        }
    }
    if (static_cast<size_t>(index) >= m_arDirParts.size()) {
        return {};
    }
    return m_arDirParts[static_cast<size_t>(index)];
}

void CPath::ParseArguments() {
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false;
    bool inToken = false;
    // Quotes stay inside the token while it is gathered and are only removed below, after the
    // switch name and value are split.
    for (char c : m_sArgs) {
        if (IsBlank(c) && !quoted) {
            if (inToken) {
                tokens.push_back(std::move(token));
                token.clear();
                inToken = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        }
        token += c;
        inToken = true;
    }
    if (inToken) {
        tokens.push_back(std::move(token));
    }

    for (const std::string& raw : tokens) {
        CArgument arg;
        // Tokens are never empty, because one is pushed only after a character was added.
        if (raw.front() == '-' || raw.front() == '/') {
            arg.m_nFlags = CArgument::kSwitch;
            // Every leading dash is skipped, but only one slash: "--out=a" and "/out:a" both give
            // name "out", value "a"; "/x:C:\a" splits at the first colon, giving value "C:\a".
            size_t nameStart = raw.front() == '-' ? raw.find_first_not_of('-') : 1;
            nameStart = nameStart == std::string::npos ? raw.size() : nameStart;
            size_t valueMark = raw.find_first_of("=:", nameStart);
            if (valueMark == std::string::npos) {
                arg.m_sName = WithoutQuotes(raw.substr(nameStart));
            } else {
                arg.m_sName = WithoutQuotes(raw.substr(nameStart, valueMark - nameStart));
                arg.m_sValue = WithoutQuotes(raw.substr(valueMark + 1));
            }
        } else {
            arg.m_sValue = WithoutQuotes(raw);
        }
        m_arArguments.push_back(std::move(arg));
    }
}
