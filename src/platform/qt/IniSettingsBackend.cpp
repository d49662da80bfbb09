#include "IniSettingsBackend.h"

namespace zb {

namespace {
const QString kGroup = QStringLiteral("Zelkobar");
}

IniSettingsBackend::IniSettingsBackend()
    : settings_(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Orva Software"),
                QStringLiteral("Zelkobar"))
{
}

IniSettingsBackend::IniSettingsBackend(const QString &iniPath)
    : settings_(iniPath, QSettings::IniFormat)
{
}

std::optional<QString> IniSettingsBackend::value(const QString &key) const
{
    // Another process (the options dialog of a second instance) may have
    // written since: every read looks at the file.
    settings_.sync();
    const QString fullKey = kGroup + QLatin1Char('/') + key;
    if (!settings_.contains(fullKey))
        return std::nullopt;
    const QVariant stored = settings_.value(fullKey);
    // A hand-edited value with commas reads as a list; keep its text.
    if (stored.typeId() == QMetaType::QStringList)
        return stored.toStringList().join(QStringLiteral(", "));
    return stored.toString();
}

bool IniSettingsBackend::setValue(const QString &key, const QString &value)
{
    settings_.setValue(kGroup + QLatin1Char('/') + key, value);
    return flush();
}

bool IniSettingsBackend::remove(const QString &key)
{
    const QString fullKey = kGroup + QLatin1Char('/') + key;
    settings_.sync();
    if (!settings_.contains(fullKey))
        return false;
    settings_.remove(fullKey);
    return flush();
}

bool IniSettingsBackend::flush()
{
    settings_.sync();
    return settings_.status() == QSettings::NoError;
}

}  // namespace zb
