#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

// Port to the store that keeps the user's settings between runs: values addressed by a section
// and a value name. The desktop program keeps them with QSettings; the CLI and the tests keep
// them in memory. Callers go through the typed settings of "base/settings/settings.h" rather than
// spelling sections and names themselves.
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;

    // The stored integer, or `defaultValue` when the value is missing or not a number.
    virtual int ReadInt(std::string_view section, std::string_view name,
                        int defaultValue) const = 0;
    // The stored text, or `defaultValue` when the value is missing.
    virtual std::string ReadString(std::string_view section, std::string_view name,
                                   const std::string& defaultValue) const = 0;
    virtual void WriteInt(std::string_view section, std::string_view name, int value) = 0;
    virtual void WriteString(std::string_view section, std::string_view name,
                             const std::string& value) = 0;
    // Removing a value that does not exist is no error.
    virtual void DeleteValue(std::string_view section, std::string_view name) = 0;
    virtual bool HasValue(std::string_view section, std::string_view name) const = 0;
};

// Settings that live only as long as the object: the CLI keeps no settings, and tests start
// from a known state. Values are kept as text, the way a settings file keeps them, so an
// integer written can be read back as text and a numeric text as an integer.
class CMemorySettingsStore final : public ISettingsStore {
public:
    int ReadInt(std::string_view section, std::string_view name, int defaultValue) const override;
    std::string ReadString(std::string_view section, std::string_view name,
                           const std::string& defaultValue) const override;
    void WriteInt(std::string_view section, std::string_view name, int value) override;
    void WriteString(std::string_view section, std::string_view name,
                     const std::string& value) override;
    void DeleteValue(std::string_view section, std::string_view name) override;
    bool HasValue(std::string_view section, std::string_view name) const override;

    size_t Size() const { return m_values.size(); }
    void Clear() { m_values.clear(); }

private:
    using Key = std::pair<std::string, std::string>;
    std::map<Key, std::string, std::less<>> m_values;
};
