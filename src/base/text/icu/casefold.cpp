/*
 * Appends the full Unicode case folding of a UTF-8 run to `out` by going through UTF-16: decode,
 * fold with ICU's default rules, then encode back. If any step fails, for example on malformed
 * UTF-8, the run is appended unchanged.
 */
#include <cstdint>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "base/text/textsystem.h"

void AppendFoldedRun(std::string_view run, std::string& out) {
    // A UTF-8 sequence never gives more UTF-16 units than it has bytes, so one unit per byte plus
    // one is enough.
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
    // Each UTF-16 unit needs at most three UTF-8 bytes, since a surrogate pair takes four bytes
    // for two units, so this room always suffices.
    out.resize(at + static_cast<size_t>(foldedLength) * 3);
    int32_t written = 0;
    u_strToUTF8(out.data() + at, static_cast<int32_t>(out.size() - at), &written, folded.data(),
                foldedLength, &status);
    out.resize(U_SUCCESS(status) ? at + static_cast<size_t>(written) : at);
    if (U_FAILURE(status)) {
        out.append(run);
    }
}
