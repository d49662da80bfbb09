#pragma once
// The settings store: named string values of the user, read at the moment of
// use. Each reader passes its own default; the store has none.

#include <QString>

namespace zb {

class SettingsBackend;
class SpecialFolders;

// The stored string of the key, or the default when the key is absent.
QString ReadSetting(const SettingsBackend &store, const QString &key, const QString &defaultValue);
// Creates or replaces the key; false when the store could not be written.
bool WriteSetting(SettingsBackend &store, const QString &key, const QString &value);
// Deletes the key; false when it did not exist or the store failed (callers ignore it).
bool RemoveSetting(SettingsBackend &store, const QString &key);

// Conversions of stored text as the readers make them. Text that is not a
// number or a boolean gives 0 / false.
int SettingToNumber(const QString &text);      // "18" -> 18, "1.6" -> 2, "x" -> 0
double SettingToDouble(const QString &text);   // window measures, "8800.5"
bool SettingToBool(const QString &text);       // "True"/"False", or a number: non-zero

// Shorthands for the common readers.
int ReadSettingNumber(const SettingsBackend &store, const QString &key, int defaultValue);
bool ReadSettingBool(const SettingsBackend &store, const QString &key, bool defaultValue);
QString BoolSettingText(bool value);           // "True" / "False"

// The fallback folder for folder settings: the user's home folder, ending with "/".
QString ProgramDriveRoot(const SpecialFolders &folders);

}  // namespace zb
