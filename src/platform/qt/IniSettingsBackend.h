#pragma once

#include "platform/SettingsBackend.h"

#include <QSettings>

namespace zb {

// The settings store in an INI file, every key in the group [Zelkobar]:
// by default the user's "Orva Software/Zelkobar.ini" under $XDG_CONFIG_HOME.
class IniSettingsBackend : public SettingsBackend {
public:
    IniSettingsBackend();
    explicit IniSettingsBackend(const QString &iniPath);

    std::optional<QString> value(const QString &key) const override;
    bool setValue(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;

    QString fileName() const { return settings_.fileName(); }

private:
    bool flush();
    mutable QSettings settings_;
};

}  // namespace zb
