#pragma once

#include <optional>
#include <string>

// What a message box looks like; the values follow the classic message box constants so that
// results can be compared with the buttons the user knows (IDOK, IDYES ...).
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, YesNo };
enum class MsgResult { Ok = 1, Cancel = 2, Yes = 6, No = 7 };
// Boxes owned by the main window stay on top of it; unowned boxes stand alone.
enum class MsgOwner { MainWindow, None };

// The caption of the application's standard message box.
inline constexpr const char* kAppTitle = "Vazeradav";

// Port through which the engine talks to the user. The desktop program shows real dialogs
// (marshalled to the GUI thread when called from a worker); the CLI prints and answers from
// its command line; tests record.
class IUserDialogs {
public:
    virtual ~IUserDialogs() = default;

    virtual MsgResult ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                                  MsgButtons buttons, MsgOwner owner) = 0;

    // The small value prompt: returns the accepted text, or nothing when the user cancelled.
    // `initial` is what the edit field starts with.
    virtual std::optional<std::string> PromptValue(const std::string& prompt,
                                                   const std::string& initial) = 0;
};

// Port to the system clipboard; text comes back in the local 8-bit encoding.
class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual std::string GetText() = 0;
};
