/*
 * Classifies the folder tree's node keys, cuts My Network keys down to the network path they
 * carry, and converts keys to and from the saved start-folder value. FolderOfKey combines
 * IsNetworkKey, ReduceNetworkKey and the folder test to decide what a key names. NamesDesktop and
 * OpenDirValueForKey handle the "DESKTOP" setting in each direction.
 */
#include "window/FolderKeys.h"

namespace zb {

namespace {
const QString kTripleBackslash = QStringLiteral("\\\\\\");
const QString kDesktopNames[] = {QStringLiteral("ﾃﾞｽｸﾄｯﾌﾟ"), QStringLiteral("デスクトップ")};

// A network path names a folder when a backslash follows the server name.
bool NetworkPathIsFolder(const QString &path)
{
    // The search starts after the two leading backslashes. "\\host" has no further backslash and
    // counts as a computer; "\\host\share" has one and counts as a folder.
    return path.indexOf(QLatin1Char('\\'), 2) >= 0;
}
}  // namespace

bool IsNetworkKey(const QString &key)
{
    return key.startsWith(QLatin1String("\\\\"));
}

QString ReduceNetworkKey(const QString &key)
{
    if (!key.startsWith(kMyNetworkKey))
        return key;
    const qsizetype run = key.indexOf(kTripleBackslash);
    // Example: in "\\MYNET\p\\\host\share" the run starts right after "p", and keeping from one
    // past it yields "\\host\share".
    return run < 0 ? key : key.mid(run + 1);
}

std::optional<KeyFolder> FolderOfKey(const QString &key)
{
    if (key.isEmpty())
        return std::nullopt;
    if (!IsNetworkKey(key))
        return KeyFolder{key, false};
    if (key.startsWith(kMyNetworkKey)) {
        // A My Network key without the triple run names a container, not a folder.
        if (!key.contains(kTripleBackslash))
            return std::nullopt;
        const QString path = ReduceNetworkKey(key);
        return NetworkPathIsFolder(path) ? std::optional(KeyFolder{path, true}) : std::nullopt;
    }
    if (key == kMyComputerKey)
        return std::nullopt;
    return NetworkPathIsFolder(key) ? std::optional(KeyFolder{key, true}) : std::nullopt;
}

bool NamesDesktop(const QString &path, bool trailingSlashRequired)
{
    if (path == kDesktopSetting)
        return true;
    for (const QString &name : kDesktopNames) {
        if (path.endsWith(name + QLatin1Char('/')))
            return true;
        if (!trailingSlashRequired && path.endsWith(name))
            return true;
    }
    return false;
}

QString OpenDirValueForKey(const QString &key, const QString &desktopKey)
{
    if (IsNetworkKey(key))
        return key;
    for (const QString &name : kDesktopNames) {
        // A key that ends in a desktop name without "/" is kept unchanged. Only the "/" form or
        // the desktop root key becomes "DESKTOP".
        if (key.endsWith(name))
            return key;
    }
    if (key == desktopKey || NamesDesktop(key, true))
        return kDesktopSetting;
    // Other local keys are saved with a trailing "/", so "/home/aki" becomes "/home/aki/".
    return key.endsWith(QLatin1Char('/')) ? key : key + QLatin1Char('/');
}

}  // namespace zb
