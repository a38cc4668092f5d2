#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One entry of the user's list of external programs, offered in the Tools menu and started by
// its hot key.
struct CExternalTool final {
    std::string m_strTitle;       // the menu item's text
    std::string m_strCommand;     // the program or document to open
    std::string m_strArguments;   // handed to it
    std::string m_strHotKeyText;  // the hot key as the hot key editor names it
    uint16_t m_wVirtualKey = 0;   // Windows virtual-key code; 0 for no hot key
    uint16_t m_wModifiers = 0;    // kHotKeyShift | kHotKeyCtrl | kHotKeyAlt

    bool operator==(const CExternalTool&) const = default;
};

// The list is owned by the application; its order is that of the menu, the dialog's rows and
// the file.
using CExternalToolArray = std::vector<std::unique_ptr<CExternalTool>>;

inline constexpr uint16_t kHotKeyShift = 1;
inline constexpr uint16_t kHotKeyCtrl = 2;
inline constexpr uint16_t kHotKeyAlt = 4;

inline constexpr const char* kExternalToolsFileName = "ExternalTools.ini";
// A list of tools takes a few kilobytes; a larger file is no list of ours.
inline constexpr uint64_t kMaxExternalToolsFileSize = 1024 * 1024;

// Appends the tools of the file to `tools`. False when the file cannot be opened (nothing is
// added) or a read fails part way (the tools read before stay). A damaged file loads as much as
// it holds: a missing line at the end reads as empty, a key line that is no number gives 0.
// A file that is not a regular file (a folder, a pipe, a device) or is larger than
// kMaxExternalToolsFileSize is not read: an error message names it, and nothing is added.
bool LoadExternalTools(const std::string& fileName, CExternalToolArray& tools);
// Writes the list, replacing the file only once it is completely written. False when it could
// not be written; the old file then stays. A file that loading refuses is never replaced.
bool SaveExternalTools(const std::string& fileName, const CExternalToolArray& tools);
// Saves as SaveExternalTools and, when that fails, shows an error message that names the file
// and says why.
bool SaveExternalToolsOrTell(const std::string& fileName, const CExternalToolArray& tools);

// The Tools menu's items for the tools: command ids from kFirstToolCommandId, the title (with a
// tab, eight spaces and the hot key's text when it has one). A separator precedes them when
// there is any.
struct ToolsMenuItem {
    int id;
    std::string text;
    bool operator==(const ToolsMenuItem&) const = default;
};
struct ToolsMenu {
    bool separator = false;
    std::vector<ToolsMenuItem> items;
};

inline constexpr int kFirstToolCommandId = 32772;
inline constexpr int kLastToolCommandId = 32872;
// The menu can start no more tools than it has command ids.
inline constexpr int kMaxMenuTools = kLastToolCommandId - kFirstToolCommandId + 1;

ToolsMenu BuildToolsMenu(const CExternalToolArray& tools);
// The tool index of a Tools menu command, or -1 when the id is not a tool's.
int ToolIndexFromCommandId(int commandId);

// The first tool, in list order, whose hot key is `virtualKey` with exactly these modifier keys
// held; -1 when none. A tool without a hot key (key 0) never matches.
int FindHotKeyTool(const CExternalToolArray& tools, uint16_t virtualKey, bool shift, bool ctrl,
                   bool alt);

// The paths of the main window when a tool is started, for the placeholders of its arguments:
// $(SOURCE), $(TARGET) and $(SOURCE_DIR) (the source's folder, without a separator at its end).
struct ToolPaths {
    std::string source;
    std::string target;
};

// The arguments a tool's program receives: its argument text split at blanks as a shell would
// (a part in double or single quotes stays one argument and loses its quotes), then each
// placeholder in a part replaced by its path. A path stays within its argument whatever blanks
// or quotes it holds, since no shell ever sees it; an unknown "$(...)" stays as it is.
std::vector<std::string> ExpandToolArguments(const std::string& arguments, const ToolPaths& paths);

// Port that starts a program or opens a document. The desktop program starts executables
// detached, each argument handed over as it is, and opens anything else with the desktop's
// default application.
class ILauncher {
public:
    virtual ~ILauncher() = default;
    // False when it could not be started.
    virtual bool Open(const std::string& command, const std::vector<std::string>& arguments) = 0;
};

// Starts tool `index` through the launcher, its arguments expanded with `paths`; an index
// outside the list does nothing. When the launcher fails, warns "Application is unable to
// execute!. Check its parameters.". Returns whether a tool was started.
bool LaunchExternalTool(const CExternalToolArray& tools, int index, ILauncher& launcher,
                        const ToolPaths& paths = {});
