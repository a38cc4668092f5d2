/*
 * Keeps every value in one ordered map from a (section, name) pair to text. Integers are written
 * as their decimal text and parsed back on read, so a value written either way can be read either
 * way. Each operation builds its key with MakeKey, which copies both views into owned strings.
 */
#include "base/settings/settingsstore.h"

#include <charconv>

namespace {

std::pair<std::string, std::string> MakeKey(std::string_view section, std::string_view name) {
    return {std::string(section), std::string(name)};
}

}  // namespace

int CMemorySettingsStore::ReadInt(std::string_view section, std::string_view name,
                                  int defaultValue) const {
    auto it = m_values.find(MakeKey(section, name));
    if (it == m_values.end()) {
        return defaultValue;
    }
    const std::string& text = it->second;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must parse: "12abc", "" or a number outside int's range all read as the
    // default rather than as part of a number. For example, "-7" reads as -7, but " 7" reads as
    // the default because from_chars takes no leading space.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return defaultValue;
    }
    return value;
}

std::string CMemorySettingsStore::ReadString(std::string_view section, std::string_view name,
                                             const std::string& defaultValue) const {
    auto it = m_values.find(MakeKey(section, name));
    return it == m_values.end() ? defaultValue : it->second;
}

void CMemorySettingsStore::WriteInt(std::string_view section, std::string_view name, int value) {
    m_values[MakeKey(section, name)] = std::to_string(value);
}

void CMemorySettingsStore::WriteString(std::string_view section, std::string_view name,
                                       const std::string& value) {
    m_values[MakeKey(section, name)] = value;
}

void CMemorySettingsStore::DeleteValue(std::string_view section, std::string_view name) {
    m_values.erase(MakeKey(section, name));
}

bool CMemorySettingsStore::HasValue(std::string_view section, std::string_view name) const {
    return m_values.find(MakeKey(section, name)) != m_values.end();
}
