/*
 * Each setting descriptor pairs a section with a name and reads or writes its value through an
 * ISettingsStore. A fallback is returned when the store has no value. Booleans are stored as the
 * integers 1 and 0, and numbered settings build their names from a prefix plus an index. The
 * functions at the end build TextReadOptions, CRunBudget and LineEndChoice from stored values,
 * replacing unusable ones with defaults.
 */
#include "base/settings/settings.h"

#include <utility>

#include "base/run/lineendchoice.h"

// Any nonzero stored integer reads as true; the fallback is passed to the store as 1 or 0.
bool BoolSetting::Read(const ISettingsStore& store, bool fallback) const {
    return store.ReadInt(section, name, fallback ? 1 : 0) != 0;
}

void BoolSetting::Write(ISettingsStore& store, bool value) const {
    store.WriteInt(section, name, value ? 1 : 0);
}

int IntSetting::Read(const ISettingsStore& store, int fallback) const {
    return store.ReadInt(section, name, fallback);
}

void IntSetting::Write(ISettingsStore& store, int value) const {
    store.WriteInt(section, name, value);
}

std::string StringSetting::Read(const ISettingsStore& store, const std::string& fallback) const {
    return store.ReadString(section, name, fallback);
}

void StringSetting::Write(ISettingsStore& store, const std::string& value) const {
    store.WriteString(section, name, value);
}

// Uses the same 1/0 integer encoding as BoolSetting.
bool AppDefaultBoolSetting::Read(const ISettingsStore& store, bool fallback) const {
    return store.ReadInt(section, name, fallback ? 1 : 0) != 0;
}

void AppDefaultBoolSetting::Write(ISettingsStore& store, bool value) const {
    store.WriteInt(section, name, value ? 1 : 0);
}

std::string AppDefaultStringSetting::Read(const ISettingsStore& store,
                                          const std::string& fallback) const {
    return store.ReadString(section, name, fallback);
}

void AppDefaultStringSetting::Write(ISettingsStore& store, const std::string& value) const {
    store.WriteString(section, name, value);
}

// The index is appended in decimal, so a prefix "File" with index 3 gives "File3".
std::string NumberedStringSetting::Name(int index) const {
    return std::string(prefix) + std::to_string(index);
}

// A missing value and an empty one both read as an empty string; Exists tells them apart.
std::string NumberedStringSetting::Read(const ISettingsStore& store, int index) const {
    return store.ReadString(section, Name(index), std::string());
}

void NumberedStringSetting::Write(ISettingsStore& store, int index,
                                  const std::string& value) const {
    store.WriteString(section, Name(index), value);
}

bool NumberedStringSetting::Exists(const ISettingsStore& store, int index) const {
    return store.HasValue(section, Name(index));
}

void NumberedStringSetting::Delete(ISettingsStore& store, int index) const {
    store.DeleteValue(section, Name(index));
}

// Both stored names are canonicalized. The fallback is taken only when it names a legacy encoding;
// otherwise options.fallback keeps its default.
TextReadOptions ReadTextReadOptions(const ISettingsStore& store) {
    TextReadOptions options;
    options.encoding = CanonicalEncodingName(Settings::TextEncodingName.Read(store));
    std::string fallback = CanonicalEncodingName(Settings::LegacyCodePage.Read(store));
    if (IsLegacyEncoding(fallback)) {
        options.fallback = std::move(fallback);
    }
    return options;
}

// The values are stored as given; reading canonicalizes them again.
void WriteTextReadOptions(ISettingsStore& store, const TextReadOptions& options) {
    Settings::TextEncodingName.Write(store, options.encoding);
    Settings::LegacyCodePage.Write(store, options.fallback);
}

// RunMemoryMB is in mebibytes and is widened before the shift, so 2048 becomes 2048 << 20 =
// 2,147,483,648 bytes without int overflow. Zero or negative leaves memoryBytes at 0, which
// Memory() resolves from physical memory.
CRunBudget ReadRunBudget(const ISettingsStore& store, const std::string& programTempFolder) {
    CRunBudget budget;
    const int megabytes = Settings::RunMemoryMB.Read(store);
    if (megabytes > 0) {
        budget.memoryBytes = static_cast<uint64_t>(megabytes) << 20;
    }
    budget.tempFolder = Settings::TempFolder.Read(store);
    // An empty stored folder falls back to the program's folder; only if that is also empty does
    // TemporaryFolder() use the platform default.
    if (budget.tempFolder.empty()) {
        budget.tempFolder = programTempFolder;
    }
    return budget;
}

LineEndChoice ReadLineEndChoice(const ISettingsStore& store) {
    LineEndChoice choice = LineEndChoice::Own;
    // Stored text that cannot be parsed, including a missing value, gives Own.
    if (!ParseLineEndChoice(Settings::TargetLineEnds.Read(store), choice)) {
        choice = LineEndChoice::Own;
    }
    return choice;
}

void WriteLineEndChoice(ISettingsStore& store, LineEndChoice choice) {
    // The table is indexed by the enum's underlying value, so its four entries must follow the
    // order of LineEndChoice's enumerators and match the spellings ParseLineEndChoice accepts.
    const char* const names[] = {"", "source", "crlf", "lf"};
    Settings::TargetLineEnds.Write(store, names[static_cast<int>(choice)]);
}
