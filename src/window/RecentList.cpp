/*
 * Keeps the File menu's recent-archive slots as an unbroken run from slot 0. Slot i is stored
 * under keys::RCFile[i], so whenever slots shift, the setting key of a slot left empty is deleted
 * to keep the store in step. RecentCaption shortens a path for the menu.
 */
#include "window/RecentList.h"

#include "options/SettingKeys.h"
#include "platform/SettingsBackend.h"

namespace zb {

namespace {

bool SamePath(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void DeleteKey(SettingsBackend &store, size_t slot)
{
    const QString key = QString::fromLatin1(keys::RCFile[slot].name);
    if (store.value(key).has_value())
        store.remove(key);
}

}  // namespace

bool AddToRecent(RecentSlots &recent, const QString &path)
{
    if (SamePath(recent[0], path))
        return false;
    // Shifting slots 1..found down by one overwrites the old copy of the path. For example,
    // [a,b,C] plus "c" finds slot 2 and gives [c,a,b].
    size_t found = recent.size() - 1;  // not found: the last slot is dropped
    for (size_t k = recent.size() - 1; k >= 1; --k) {
        if (SamePath(recent[k], path)) {
            found = k;
            break;
        }
    }
    for (size_t k = found; k >= 1; --k)
        recent[k] = recent[k - 1];
    recent[0] = path;
    return true;
}

void RemoveRecent(RecentSlots &recent, int index, SettingsBackend &store)
{
    if (index < 0 || index >= static_cast<int>(recent.size()))
        return;
    // Later recent move up until an empty one has moved; the slot that became
    // empty by that move loses its key.
    size_t i = static_cast<size_t>(index);
    // For example, removing index 0 from [a,b,c,"",…] gives [b,c,"",…] and deletes key 2. A full
    // list instead runs to the end and is handled below.
    for (; i + 1 < recent.size(); ++i) {
        recent[i] = recent[i + 1];
        if (recent[i].isEmpty()) {
            DeleteKey(store, i);
            break;
        }
    }
    // After a full shift the last slot still holds its old path, so it is emptied and its key
    // deleted.
    if (i + 1 == recent.size() && !recent.back().isEmpty()) {
        recent.back().clear();
        DeleteKey(store, recent.size() - 1);
    }
}

void ClearRecent(RecentSlots &recent, SettingsBackend &store)
{
    for (size_t i = 0; i < recent.size() && !recent[i].isEmpty(); ++i) {
        recent[i].clear();
        DeleteKey(store, i);
    }
}

QString RecentCaption(const QString &path, const QString &driveRoot)
{
    QString drive = driveRoot;
    if (!drive.endsWith(QLatin1Char('/')))
        drive += QLatin1Char('/');
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const QString folder = slash < 0 ? QString() : path.left(slash);
    QString last = folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1) + QLatin1Char('/');
    // With driveRoot /mnt/d, the path /mnt/d/docs/work/a.lzh (22 characters) gives
    // /mnt/d/.../work/a.lzh (21). A file straight in the root, /mnt/d/a.lzh, would give a longer
    // text, so the path itself is shown.
    if (last == drive || folder + QLatin1Char('/') == drive)
        last.clear();
    QString shown = drive + QStringLiteral(".../") + last + name;
    if (shown.size() >= path.size())
        shown = path;
    // Doubled so the menu shows a literal & instead of taking it as a mnemonic.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return shown;
}

}  // namespace zb
