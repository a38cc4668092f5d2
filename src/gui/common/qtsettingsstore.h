#pragma once

#include <QSettings>

#include <memory>

#include "base/settings/settingsstore.h"

// The settings on QSettings: organisation "Rivaduzodad", application "Vazeradav" (on Linux the
// file Rivaduzodad/Vazeradav.conf in the user's configuration folder). Sections are groups and
// values keep their names; booleans are stored as 0 or 1.
class CQtSettingsStore final : public ISettingsStore {
public:
    CQtSettingsStore();
    // A store on a given file, for tests.
    explicit CQtSettingsStore(const QString& iniFile);

    int ReadInt(std::string_view section, std::string_view name, int defaultValue) const override;
    std::string ReadString(std::string_view section, std::string_view name,
                           const std::string& defaultValue) const override;
    void WriteInt(std::string_view section, std::string_view name, int value) override;
    void WriteString(std::string_view section, std::string_view name,
                     const std::string& value) override;
    void DeleteValue(std::string_view section, std::string_view name) override;
    bool HasValue(std::string_view section, std::string_view name) const override;

    void Sync() { m_settings->sync(); }
    QSettings& Qt() { return *m_settings; }

private:
    std::unique_ptr<QSettings> m_settings;
};
