#include "cli/cliports.h"

MsgResult CCliDialogs::ShowMessage(const std::string& text, const std::string& caption, MsgIcon,
                                   MsgButtons buttons, MsgOwner) {
    if (!caption.empty()) {
        std::fprintf(m_out, "[%s] ", caption.c_str());
    }
    std::fwrite(text.data(), 1, text.size(), m_out);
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
