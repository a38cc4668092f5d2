#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What a message box looks like; the values follow the classic message box constants so that
// results can be compared with the buttons the user knows (IDOK, IDYES ...).
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, YesNo };
enum class MsgResult { Ok = 1, Cancel = 2, Yes = 6, No = 7 };
// Boxes owned by the main window stay on top of it; unowned boxes stand alone.
enum class MsgOwner { MainWindow, None };

// The caption of the application's standard message box.
inline constexpr const char* kAppTitle = "Vazeradav";

// One hit of "Find": the line (counted from 0, as its message counts), whether the word stood
// alone between spaces, the line's text and the message that reports it.
struct FindHit {
    int32_t line = 0;
    bool wholeWord = false;
    std::string_view text;
    std::string_view message;
};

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

    // The hits of one "Find" run: BeginFindResults once, then every hit as it is found. A front
    // end that can list them lists them together; by default each hit is shown as its message,
    // a box without a caption, which is what a text front end prints.
    virtual void BeginFindResults(const std::string& word, const std::string& source) {
        (void)word;
        (void)source;
    }
    virtual void ReportFindHit(const FindHit& hit) {
        ShowMessage(std::string(hit.message), " ", MsgIcon::None, MsgButtons::Ok,
                    MsgOwner::MainWindow);
    }

    // A list that can be long (one item per line, each ended by '\n'), `count` items in all. A
    // front end that can shows a long one as a scrollable list; by default it is a box owned by
    // the main window with the caption, which is what a text front end prints.
    virtual void ShowTextList(const std::string& text, const std::string& caption, uint64_t count) {
        (void)count;
        ShowMessage(text, caption, MsgIcon::None, MsgButtons::Ok, MsgOwner::MainWindow);
    }
};

// Port to the system clipboard; text comes back in the local 8-bit encoding.
class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual std::string GetText() = 0;
};
