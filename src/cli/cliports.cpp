#include "cli/cliports.h"

#include "cli/cliargs.h"

MsgResult CCliDialogs::ShowMessage(const std::string& text, const std::string& caption, MsgIcon,
                                   MsgButtons buttons, MsgOwner) {
    // Names and lines of files reach the terminal only as text it shows.
    if (!caption.empty()) {
        std::fprintf(m_out, "[%s] ", Printable(caption).c_str());
    }
    const std::string shown = Printable(text);
    std::fwrite(shown.data(), 1, shown.size(), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
    // Nobody can answer a question here; "No" is the answer that changes nothing.
    return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
}

std::optional<std::string> CCliDialogs::PromptValue(const std::string&, const std::string&) {
    if (m_answers.empty()) {
        return std::nullopt;
    }
    std::string answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}
