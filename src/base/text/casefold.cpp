#include "base/text/casefold.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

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

// Folds a run of valid UTF-8 that holds characters beyond ASCII.
void FoldRun(std::string_view run, std::string& out) {
    std::vector<UChar> wide(run.size() + 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t wideLength = 0;
    u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wideLength, run.data(),
                  static_cast<int32_t>(run.size()), &status);
    // Full folding may lengthen the text: ß becomes ss, and no character more than triples.
    std::vector<UChar> folded(static_cast<size_t>(wideLength) * 3 + 1);
    const int32_t foldedLength =
        U_SUCCESS(status) ? u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()),
                                          wide.data(), wideLength, U_FOLD_CASE_DEFAULT, &status)
                          : 0;
    if (U_FAILURE(status)) {
        out.append(run);
        return;
    }
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(foldedLength) * 3);
    int32_t written = 0;
    u_strToUTF8(out.data() + at, static_cast<int32_t>(out.size() - at), &written, folded.data(),
                foldedLength, &status);
    out.resize(U_SUCCESS(status) ? at + static_cast<size_t>(written) : at);
    if (U_FAILURE(status)) {
        out.append(run);
    }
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
        // A run of valid characters beyond ASCII goes to ICU as one text, a long run in pieces:
        // ICU counts in 32 bits, and a line may be longer than that.
        const uint8_t* run = bytes + i;
        const auto limit = static_cast<int32_t>(std::min<size_t>(length - i, kLongestRun));
        int32_t end = 0;
        while (end < limit && run[end] >= 0x80) {
            int32_t next = end;
            UChar32 c = 0;
            U8_NEXT(run, next, limit, c);
            if (c < 0) {
                break;
            }
            end = next;
        }
        if (end > 0) {
            const size_t at = out.size();
            FoldRun(text.substr(i, static_cast<size_t>(end)), out);
            if (capitals) {
                // Folding may give ASCII letters too: the sharp s gives "ss".
                ToAsciiCase(out, at, true);
            }
            i += static_cast<size_t>(end);
        } else {
            // Not valid UTF-8: the byte stays.
            out += text[i];
            ++i;
        }
    }
}
