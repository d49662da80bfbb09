/*
 * Thin wrappers over SettingsBackend, plus the conversions of stored text. The caller's default is
 * used only for an absent key; present but unreadable text converts to 0 or false. The number and
 * bool readers share these converters.
 */
#include "Settings.h"

#include "platform/SettingsBackend.h"
#include "platform/SpecialFolders.h"

#include <climits>
#include <cmath>

namespace zb {

QString ReadSetting(const SettingsBackend &store, const QString &key, const QString &defaultValue)
{
    // value_or keeps a key stored as "" as "", instead of replacing it with the default.
    return store.value(key).value_or(defaultValue);
}

bool WriteSetting(SettingsBackend &store, const QString &key, const QString &value)
{
    return store.setValue(key, value);
}

bool RemoveSetting(SettingsBackend &store, const QString &key)
{
    return store.remove(key);
}

double SettingToDouble(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // A non-finite parse result counts as unreadable, so callers get either a finite value or 0.
    return ok && std::isfinite(value) ? value : 0.0;
}

int SettingToNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (ok)
        return value;
    // Text that is not a whole number is retried as a real, so "1.6" gives 2. Values beyond the
    // int range give 0 rather than going through an out-of-range cast.
    const double real = SettingToDouble(text);
    if (real > INT_MAX || real < INT_MIN)
        return 0;
    // Halves go to the even neighbour, as the stored numbers were rounded.
    return static_cast<int>(std::nearbyint(real));
}

bool SettingToBool(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // If the text is neither word, any non-zero number is true: "-1" and "0.5" read as true, "x"
    // as false.
    return SettingToDouble(trimmed) != 0.0;
}

int ReadSettingNumber(const SettingsBackend &store, const QString &key, int defaultValue)
{
    const std::optional<QString> text = store.value(key);
    // A present but empty value converts to 0, not to the default.
    return text ? SettingToNumber(*text) : defaultValue;
}

bool ReadSettingBool(const SettingsBackend &store, const QString &key, bool defaultValue)
{
    const std::optional<QString> text = store.value(key);
    return text ? SettingToBool(*text) : defaultValue;
}

QString BoolSettingText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString ProgramDriveRoot(const SpecialFolders &folders)
{
    // The slash is added only when missing, so "/home/u" and "/home/u/" both give "/home/u/".
    QString home = folders.path(SpecialFolder::Home);
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    return home;
}

}  // namespace zb
