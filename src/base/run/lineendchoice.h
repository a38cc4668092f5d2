#pragma once

#include <string_view>

// The line ends of targets: each operation's own (those of the twelve operations stay as they
// always were, the newer ones keep the source's), or for every operation the source's (those
// of its first line), CR LF or LF.
enum class LineEndChoice { Own, Source, CrLf, Lf };
// "own", "source", "crlf", "lf", as the command line and the settings name them.
bool ParseLineEndChoice(std::string_view text, LineEndChoice& choice);
