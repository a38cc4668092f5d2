#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text/collation.h"

// The byte keys of the sorts that compare lines by something other than their bytes. Each
// appends to `key` bytes whose unsigned byte order (a key before any longer key it begins) is
// the order of the lines; equal keys mean equal lines for that sort.

// Letters as their capitals after Unicode case folding (ICU), so that "Äpfel" and "äpfel" are
// equal; plain ASCII orders as `LC_ALL=C sort -f` orders it.
void AppendFoldedKey(std::string_view line, std::string& key);

// As AppendFoldedKey, but each run of ASCII digits counts by its value wherever it stands:
// "file2" < "file10" < "File11". Leading zeros do not count ("a02" equals "a2").
void AppendNaturalKey(std::string_view line, std::string& key);

// The number at the start of the line, as `sort -n` reads it: blanks, an optional sign, digits,
// an optional decimal point and digits. A line without one counts as 0, and so does -0.
void AppendNumericKey(std::string_view line, std::string& key);

// Field `number` (from 1) of a line. An empty separator splits at runs of blanks (spaces and
// tabs) and ignores blanks at the ends; any other separator splits at each occurrence of it.
// Empty when the line has fewer fields.
std::string_view FieldOf(std::string_view line, std::string_view separator, uint64_t number);

// The field number typed at a prompt: a positive whole number, blanks around it allowed.
std::optional<uint64_t> ParseFieldNumber(std::string_view text);

// The seed typed at the shuffle's prompt: a number stands for itself, any other text for a
// hash of its bytes; empty text draws a random seed.
uint64_t ShuffleSeed(std::string_view text);
// The 8 bytes that give line `index` its place in a shuffle: the same on every machine.
void AppendShuffleKey(uint64_t seed, uint64_t index, std::string& key);
