#pragma once
// The desktop's file-type database (XDG) seen as the tree of file-class keys.
//
// ".lzh" (default value): the default application for the extension's MIME
// type in <config home>/mimeapps.list, as a class name (the desktop id without
// ".desktop"). Writing a class name makes "<class>.desktop" the default;
// writing "" removes the default. The type is looked up under its aliases
// too, and written under one name only. Naming a default for a type the
// desktop's MIME database lacks first installs our own MIME package in
// <data home>/mime.
//
// "<class>[\...]": the desktop file <data home>/applications/<class>.desktop.
// The class key's default value is its Name, "<class>\DefaultIcon" its Icon,
// "<class>\shell\open\command" its Exec; every other value is kept in an
// entry X-Zelkobar-Key-<path below the class, "/"-separated>[-<value name>].

#include "platform/ClassesRoot.h"

#include <optional>
#include <QString>

namespace zb {

class XdgClassesRoot : public ClassesRoot {
public:
    // The user's folders: $XDG_CONFIG_HOME and $XDG_DATA_HOME.
    XdgClassesRoot();
    XdgClassesRoot(QString configHome, QString dataHome);

    std::optional<QString> value(const QString &subkey, const QString &valueName) const override;
    bool setValue(const QString &subkey, const QString &valueName, const QString &text) override;

    // The MIME type an extension (".lzh") stands for; empty when there is none.
    static QString MimeTypeOfExtension(const QString &extension);

    QString mimeAppsListPath() const;
    QString userMimePackagePath() const;
    // The desktop file of a class; empty for names that are not plain file names.
    QString desktopFilePath(const QString &className) const;

private:
    // Writes the package when it differs and rebuilds the user's database;
    // false when either failed.
    bool installUserMimePackage() const;

    QString m_configHome;
    QString m_dataHome;
};

}  // namespace zb
