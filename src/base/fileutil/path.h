#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Which rules split a path. Native is the platform the program runs on: on POSIX '/' is the only
// separator (a backslash is an ordinary file-name character) and there is no drive; on Windows
// drive letters and both slashes count. The Windows rules can be chosen anywhere.
enum class PathStyle { Native, Windows, Posix };

// One parsed path: drive, directory, title and extension.
//
// Under the Windows rules the directory keeps the classic splitter's shape (every '/' becomes a
// backslash: "\data\in\"), and the extension starts at the last dot of the name, so ".bashrc" has
// an empty title and no extension. Under the POSIX rules the directory keeps its '/' and a dot that
// begins or ends the name separates nothing: ".bashrc" and "file." are titles without extension,
// so the file name always comes back whole.
class CPath {
public:
    // One command-line argument split off a path built with has-arguments. Arguments are
    // separated by blanks outside double quotes; the quotes group and are dropped.
    struct CArgument {
        // kSwitch for an argument beginning with '-' or '/': m_sName is what follows the dashes
        // (or the slash) up to the first '=' or ':', m_sValue the rest after it. Otherwise 0,
        // m_sName empty and m_sValue the whole argument.
        static constexpr uint8_t kSwitch = 1;
        uint8_t m_nFlags = 0;
        std::string m_sName;
        std::string m_sValue;
    };

    explicit CPath(std::string path = {}, bool isFolder = false, bool hasArguments = false,
                   PathStyle style = PathStyle::Native);
    virtual ~CPath();

    // Parses a new path under the rules chosen at construction; nothing of the previous path
    // survives. With isFolder the file name belongs to the directory; with hasArguments the text
    // after the first blank outside quotes goes to m_sArgs and m_arArguments.
    void SetPath(std::string path, bool isFolder = false, bool hasArguments = false);

    std::string GetLocation() const;  // drive + directory, ending with a separator
    std::string GetFileTitle() const;
    std::string GetExtWithDot() const;
    std::string GetFileName() const;
    // index < 0: the whole directory; otherwise that component ("data" is 0 for "C:\data\in\",
    // "server" is 0 for "\\server\share\"), empty when there is none.
    std::string GetDirPart(int index);

    // The separator of the rules in force: backslash for Windows, '/' for POSIX.
    char Separator() const;

    std::string m_sFull;
    std::string m_sDrive;
    std::vector<std::string> m_arDirParts;
    std::string m_sDir;
    std::string m_sTitle;
    std::string m_sExt;
    std::string m_sArgs;
    std::vector<CArgument> m_arArguments;
    bool m_bRelative = false;
    PathStyle m_style = PathStyle::Native;  // Windows or Posix once constructed

private:
    bool IsWindows() const { return m_style == PathStyle::Windows; }
    bool IsSeparator(char c) const { return c == '/' || (IsWindows() && c == '\\'); }
    void EnsureSeparator(std::string& dir) const;
    void ParseArguments();
};
