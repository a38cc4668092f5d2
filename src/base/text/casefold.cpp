#include "base/text/casefold.h"

#include <algorithm>
#include <cstdint>

#include "base/text/characters.h"
#include "base/text/textsystem.h"

namespace {

constexpr size_t kLongestRun = size_t{1} << 20;

// The ASCII letters of out[from, end) as small letters or as capitals.
void ToAsciiCase(std::string& out, size_t from, bool capitals) {
    const char first = capitals ? 'a' : 'A';
    const int shift = capitals ? 'A' - 'a' : 'a' - 'A';
    for (size_t k = from; k < out.size(); ++k) {
        const char c = out[k];
        if (c >= first && c <= first + 25) {
            out[k] = static_cast<char>(c + shift);
        }
    }
}

// The size of the well-formed character beyond ASCII that starts `text`: no overlong form, no
// surrogate, nothing above U+10FFFF. 0 when there is none.
size_t WellFormedSize(std::string_view text) {
    const size_t size = CharacterSize(text);
    if (size < 2) {
        return 0;
    }
    const auto c = static_cast<uint8_t>(text[0]);
    const auto next = static_cast<uint8_t>(text[1]);
    const bool outside = (c == 0xE0 && next < 0xA0) || (c == 0xED && next > 0x9F) ||
                         (c == 0xF0 && next < 0x90) || (c == 0xF4 && next > 0x8F);
    return outside ? 0 : size;
}

}  // namespace

void AppendFoldedCase(std::string_view text, std::string& out, bool capitals) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t length = text.size();
    size_t i = 0;
    while (i < length) {
        // ASCII folds to small letters, a run at a time.
        if (bytes[i] < 0x80) {
            size_t end = i + 1;
            while (end < length && bytes[end] < 0x80) {
                ++end;
            }
            const size_t at = out.size();
            out.append(text.data() + i, end - i);
            ToAsciiCase(out, at, capitals);
            i = end;
            continue;
        }
        // A run of valid characters beyond ASCII goes to the system as one text, a long run in
        // pieces: ICU counts in 32 bits, and a line may be longer than that.
        const std::string_view run = text.substr(i, std::min<size_t>(length - i, kLongestRun));
        size_t end = 0;
        while (end < run.size() && static_cast<uint8_t>(run[end]) >= 0x80) {
            const size_t size = WellFormedSize(run.substr(end));
            if (size == 0) {
                break;
            }
            end += size;
        }
        if (end > 0) {
            const size_t at = out.size();
            AppendFoldedRun(run.substr(0, end), out);
            if (capitals) {
                // Folding may give ASCII letters too: the sharp s gives "ss".
                ToAsciiCase(out, at, true);
            }
            i += end;
        } else {
            // Not valid UTF-8: the byte stays.
            out += text[i];
            ++i;
        }
    }
}
