#pragma once

#include <cstdio>
#include <deque>
#include <string>

#include "base/dialogs/userdialogs.h"

// Message boxes become blocks on standard output: "[caption] " when there is a caption, then the
// text and a newline. Value prompts take the next --answer; with none left they are cancelled.
class CCliDialogs final : public IUserDialogs {
public:
    explicit CCliDialogs(std::deque<std::string> answers, std::FILE* out = stdout)
        : m_answers(std::move(answers)), m_out(out) {}

    MsgResult ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                          MsgButtons buttons, MsgOwner owner) override;
    std::optional<std::string> PromptValue(const std::string& prompt,
                                           const std::string& initial) override;

private:
    std::deque<std::string> m_answers;
    std::FILE* m_out;
};

// The clipboard holds the bytes of a file given on the command line, or nothing.
class CCliClipboard final : public IClipboard {
public:
    explicit CCliClipboard(std::string text) : m_text(std::move(text)) {}
    std::string GetText() override { return m_text; }

private:
    std::string m_text;
};
