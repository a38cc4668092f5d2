#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Which rules split a path. Native is the platform the program runs on: on POSIX '/' is the only
// separator (a backslash is an ordinary file-name character) and there is no drive; on Windows
// drive letters and both slashes count. The Windows rules can be chosen anywhere.
enum class PathStyle { Native, Windows, Posix };

// One parsed path: drive, directory, title and extension.
class CPath {
public:
    struct CArgument {
        uint8_t m_nFlags = 0;
        std::string m_sName;
        std::string m_sValue;
    };

    explicit CPath(std::string path = {}, bool isFolder = false, bool hasArguments = false,
                   PathStyle style = PathStyle::Native);
    virtual ~CPath();

    void SetPath(std::string path, bool isFolder = false, bool hasArguments = false);

    std::string GetLocation() const;  // drive + directory, ending with a separator
    std::string GetFileTitle() const;
    std::string GetExtWithDot() const;
    std::string GetFileName() const;
    std::string GetDirPart(int index);  // index < 0: the whole directory

    // The separator of the rules in force ('\\' for Windows, '/' for POSIX).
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
    PathStyle m_style = PathStyle::Native;
};
