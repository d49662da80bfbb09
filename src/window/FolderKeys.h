#pragma once
// The keys of the folder tree's nodes and what they name. A local node's key
// is its path ("/", "/home/aki", the desktop folder with a trailing "/");
// containers and network nodes have keys that begin with two backslashes,
// which no local path does: "\\MYCOM", "\\MYNET", "\\MYNET\<provider>", and
// network paths ("\\host\share") as the browsing service names them.

#include <QString>
#include <optional>

namespace zb {

inline const QString kMyComputerKey = QStringLiteral("\\\\MYCOM");
inline const QString kMyNetworkKey = QStringLiteral("\\\\MYNET");
inline const QString kDesktopText = QStringLiteral("ﾃﾞｽｸﾄｯﾌﾟ");
inline const QString kMyComputerText = QStringLiteral("ﾏｲ ｺﾝﾋﾟｭｰﾀ");
inline const QString kMyNetworkText = QStringLiteral("ﾏｲ ﾈｯﾄﾜｰｸ");
inline const QString kDesktopSetting = QStringLiteral("DESKTOP");

bool IsNetworkKey(const QString &key);

// What a node's key names: a local folder, a network folder ("\\host\share"
// and below), or nothing (My Computer, My Network, providers, domains,
// computers).
struct KeyFolder {
    QString path;
    bool network = false;
};
std::optional<KeyFolder> FolderOfKey(const QString &key);

// A My Network key cut to the network path it holds (from the second of its
// three backslashes in a row); any other key unchanged.
QString ReduceNetworkKey(const QString &key);

// Whether a path names the desktop as a saved start folder does: "DESKTOP",
// or a path ending in the desktop's Japanese names, with or without "/".
bool NamesDesktop(const QString &path, bool trailingSlashRequired);

// The "OpenDir1" value written at close for the selected node's key.
// desktopKey is the desktop root's key: selecting it writes "DESKTOP".
QString OpenDirValueForKey(const QString &key, const QString &desktopKey);

}  // namespace zb
