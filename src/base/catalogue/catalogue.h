#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/catalogue/treesink.h"

struct XMLelement;
class XMLparser;

// The catalogue file in the program's folder.
inline constexpr const char* kCatalogueFileName = "Tools.xml";
// The "operation" value of a node that groups others and cannot be run.
inline constexpr const char* kFolderOperation = "Folder";
// The first line of every message about a catalogue file that cannot be used whole.
inline constexpr const char* kCatalogueLoadFailed = "Can't load Tools.xml";

// The largest catalogue file that is read (the shipped one has a few kilobytes), and the reason
// given for a larger one.
inline constexpr uint64_t kMaxCatalogueFileSize = uint64_t{16} << 20;
inline constexpr const char* kCatalogueTooLarge = "It is larger than 16 MB.";

// Reads the whole catalogue file as bytes, without newline translation and without a UTF-8
// byte-order mark at its start. False when the file cannot be opened or read or is larger than
// kMaxCatalogueFileSize; the caller then says "Can't load Tools.xml". `reason` then gets the
// system's account of the failure ("No such file or directory") or kCatalogueTooLarge.
bool ReadCatalogueFile(const std::string& path, std::string& bytes);
bool ReadCatalogueFile(const std::string& path, std::string& bytes, std::string& reason);

// "Can't load Tools.xml" and, on a second line, the path, ": " and the reason.
std::string CatalogueLoadMessage(const std::string& path, const std::string& reason);

// What the parser is given of the file: the bytes up to the first NUL byte.
std::string_view CatalogueText(std::string_view bytes);

// Parses the catalogue text of `bytes`; the result of Parse is deliberately not looked at, so
// the elements read before a syntax error are all there is. `bytes` need only live for the call.
std::unique_ptr<XMLparser> ParseCatalogue(std::string_view bytes);

// Why the tree built from `parser` (which parsed `bytes`) does not show the whole file, as the
// reason of CatalogueLoadMessage: "The file is empty", or the line and what is wrong there
// ("Line 3: <source> has no end tag", "Line 9: NUL byte"). Empty when the text is well-formed
// throughout; an end tag that names another element counts as a problem too.
std::string CatalogueTextProblem(std::string_view bytes, const XMLparser& parser);

// Adds one "source" node (and, recursively, its sub-nodes) under `parent`, nullptr meaning the
// top level. Children are taken in document order, so a node's "name" must come first: a
// property before it applies to no item and a sub-node before it lands at the top level. Each
// '_' of a "name" becomes a space in the element itself, for every later reader.
void BuildTree(ITreeSink& tree, XMLelement& element, ITreeSink::Item parent);

// Empties the tree and builds every top-level element of the parser, in document order. The
// items point into the parser, which must outlive them.
void BuildCatalogueTree(ITreeSink& tree, const XMLparser& parser);

// A decimal integer read the C way: optional white space, optional sign, digits up to the first
// other character; no digits give 0. Values beyond 32 bits are clamped.
int32_t ReadCatalogueInt(std::string_view text);
