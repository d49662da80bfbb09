#pragma once
// The seam for the per-user settings store: named string values.

#include <optional>
#include <QString>

namespace zb {

class SettingsBackend {
public:
    virtual ~SettingsBackend() = default;
    // The stored string, or nothing when the key is absent.
    virtual std::optional<QString> value(const QString &key) const = 0;
    // Creates or replaces the key; false when the store could not be written.
    virtual bool setValue(const QString &key, const QString &value) = 0;
    // Deletes the key; false when there was no such key or the store failed.
    virtual bool remove(const QString &key) = 0;
};

}  // namespace zb
