#pragma once

#include <string>

// Where the program keeps Tools.xml, ExternalTools.ini, Stat.html, the history file and its
// Temp and Logs folders. Portable use keeps them beside the executable; an installed copy,
// whose folder the user cannot write, keeps them in the per-user data folder instead; the
// environment variable VAZERADAV_HOME overrides both.

// What the choice depends on. Empty texts stand for unset variables.
struct ProgramFolderEnvironment {
    std::string home;              // VAZERADAV_HOME
    std::string executableFolder;  // the folder of the running executable
    std::string dataHome;          // XDG_DATA_HOME; Windows: the roaming application data
    std::string userHome;          // HOME; Windows: none

    // The running process's environment and executable.
    static ProgramFolderEnvironment FromProcess();
};

struct ProgramFolderChoice {
    std::string folder;    // with a trailing separator
    bool perUser = false;  // the per-user data folder, which gets a copy of the shipped Tools.xml
};

// The decision alone, without touching the file system: VAZERADAV_HOME when set; else the
// executable's folder when it is writable; else $XDG_DATA_HOME (when absolute) or
// ~/.local/share (on Windows the roaming application data folder), followed by
// "Rivaduzodad/Vazeradav/". Without any home folder the
// executable's folder is kept, there being nothing better.
ProgramFolderChoice ChooseProgramFolder(const ProgramFolderEnvironment& env,
                                        bool executableFolderWritable);

// Whether files can be created in the folder by this process.
bool IsFolderWritable(const std::string& folder);

// Chooses the program folder, creates it when missing, copies the shipped Tools.xml into a
// per-user or VAZERADAV_HOME folder that has none (from beside the executable, else from
// ../share/vazeradav/ relative to it), and fixes the choice with SetAppFolder. Returns the folder,
// ending with a separator. Errors are ignored: the program then reports the missing files it needs.
std::string ResolveProgramFolder(const ProgramFolderEnvironment& env);
std::string ResolveProgramFolder();
