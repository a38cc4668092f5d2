/*
 * Keeps the engine's settings in QSettings, either the native store under fixed organisation and
 * application names or a given INI file, with each section and name pair as one key.
 */
#include "gui/common/qtsettingsstore.h"

#include "gui/common/qtports.h"

namespace {

// Joined with '/', which QSettings reads as group and key: section "Main" and name "Width" give
// "Main/Width".
QString Key(std::string_view section, std::string_view name) {
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) +
           QLatin1Char('/') + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

CQtSettingsStore::CQtSettingsStore()
    : m_settings(std::make_unique<QSettings>(QStringLiteral("Rivaduzodad"),
                                             QStringLiteral("Vazeradav"))) {}

CQtSettingsStore::CQtSettingsStore(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

int CQtSettingsStore::ReadInt(std::string_view section, std::string_view name,
                              int defaultValue) const {
    const QVariant value = m_settings->value(Key(section, name));
    // A missing key and a stored value that does not convert to int, such as "abc", both give the
    // default.
    if (!value.isValid()) {
        return defaultValue;
    }
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : defaultValue;
}

std::string CQtSettingsStore::ReadString(std::string_view section, std::string_view name,
                                         const std::string& defaultValue) const {
    const QVariant value = m_settings->value(Key(section, name));
    // Only a missing key gives the default; a stored empty string reads back as empty.
    return value.isValid() ? FromQt(value.toString()) : defaultValue;
}

void CQtSettingsStore::WriteInt(std::string_view section, std::string_view name, int value) {
    m_settings->setValue(Key(section, name), value);
}

void CQtSettingsStore::WriteString(std::string_view section, std::string_view name,
                                   const std::string& value) {
    m_settings->setValue(Key(section, name), ToQt(value));
}

void CQtSettingsStore::DeleteValue(std::string_view section, std::string_view name) {
    m_settings->remove(Key(section, name));
}

bool CQtSettingsStore::HasValue(std::string_view section, std::string_view name) const {
    return m_settings->contains(Key(section, name));
}
