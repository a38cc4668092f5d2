/*
 * Turns a line end name into its LineEndChoice by exact, case-sensitive match against four fixed
 * names; "CRLF" or " lf" match none.
 */
#include "base/run/lineendchoice.h"

#include <utility>

bool ParseLineEndChoice(std::string_view text, LineEndChoice& choice) {
    constexpr std::pair<std::string_view, LineEndChoice> kNames[] = {
        {"own", LineEndChoice::Own},
        {"source", LineEndChoice::Source},
        {"crlf", LineEndChoice::CrLf},
        {"lf", LineEndChoice::Lf},
    };
    for (const auto& [name, value] : kNames) {
        if (text == name) {
            choice = value;
            return true;
        }
    }
    // An empty or unknown name leaves choice untouched and reports false.
    return false;
}
