#pragma once

#include <string>
#include <string_view>

// Appends the Unicode case folding of UTF-8 text to `out` (ICU's full folding; on Windows the
// closest that NLS gives), so that texts that differ only in case ("Äpfel", "äpfel", "ÄPFEL";
// "Straße", "STRASSE") fold to the same bytes. Bytes that are not valid UTF-8 are kept as they
// are, so that texts that differ in them still fold differently.
// With `capitals`, the ASCII letters of the result are capitals instead (what sort -f compares:
// `[`, `_` and the like then stay before the letters).
void AppendFoldedCase(std::string_view text, std::string& out, bool capitals = false);
