/*
 * Turns network keys into folder-tree nodes, one level at a time. NetworkContainerOf splits the
 * part of a key after the fixed prefix into a provider and a remote name. EnumerateNetworkLevel
 * passes that container to NetworkPlaces and builds one placeholder node for each name it returns;
 * whether the node is a provider, domain, computer or folder depends on how deep the key is. As
 * the nodes are made, a pending locate path that matches a node's key, ignoring case, is rewritten
 * to that key's spelling.
 */
#include "window/NetworkLevel.h"

#include "platform/NetworkPlaces.h"
#include "window/FolderKeys.h"

namespace zb {

namespace {
constexpr qsizetype kProviderStart = 8;  // after "\\MYNET" and a backslash
constexpr qsizetype kMaxRemoteName = 511;

// Rewrites only a non-empty pending path that equals the key when case is ignored, so a later
// exact comparison with the key succeeds.
void AdoptSpelling(const QString &key, QString *pending)
{
    if (pending != nullptr && !pending->isEmpty() && key.compare(*pending, Qt::CaseInsensitive) == 0)
        *pending = key;
}
}  // namespace

// Everything after the first separator and before the second is dropped from the remote name. For
// example, rest "P\D\\srv" gives provider "P" and remote "\\srv", and rest "P\D" gives remote "D".
// Rest "P" gives provider "P" and an empty remote name.
NetworkContainer NetworkContainerOf(const QString &key)
{
    NetworkContainer c;
    const QString rest = key.mid(kProviderStart);
    const qsizetype end = rest.indexOf(QLatin1Char('\\'));
    c.provider = end < 0 ? rest : rest.left(end);
    if (end >= 0) {
        QString remote = rest.mid(end + 1);
        const qsizetype inner = remote.indexOf(QLatin1Char('\\'));
        if (inner >= 0)
            remote = remote.mid(inner + 1);
        c.remoteName = remote;
    }
    return c;
}

std::vector<TreeNodeSpec> EnumerateNetworkLevel(const NetworkPlaces &places, const QString &key,
                                                const QString &desktopKey, QString *pendingLocatePath)
{
    std::vector<TreeNodeSpec> nodes;
    const bool top = key.isEmpty();
    const NetworkContainer container = top ? NetworkContainer{} : NetworkContainerOf(key);
    // A key with no separator after the prefix is the provider level, so its children are domains.
    const bool providerLevel = !top && !key.mid(kProviderStart).contains(QLatin1Char('\\'));
    for (QString name : places.enumerate(container)) {
        // Names are cut to kMaxRemoteName characters, and empty names are skipped. A top level
        // with no usable names therefore adds no root node at all.
        name.truncate(kMaxRemoteName);
        if (name.isEmpty())
            continue;
        TreeNodeSpec node;
        node.placeholder = true;
        if (top) {
            // The network root node is added once, before the first child, and hangs under
            // desktopKey.
            if (nodes.empty()) {
                AdoptSpelling(kMyNetworkKey, pendingLocatePath);
                nodes.push_back({desktopKey, kMyNetworkKey, kMyNetworkText, QStringLiteral("MyNet"), {}, false});
            }
            node.parentKey = kMyNetworkKey;
            node.key = kMyNetworkKey + QLatin1Char('\\') + name;
            node.text = name;
            node.image = QStringLiteral("NetProvider");
        } else if (providerLevel) {
            node.parentKey = key;
            node.key = key + QLatin1Char('\\') + name;
            node.text = name;
            node.image = QStringLiteral("NetDomain");
        } else {
            node.parentKey = key;
            // A computer is a name made of two leading backslashes and no further backslash. Its
            // key keeps those backslashes, but its text drops them.
            const bool computer = name.startsWith(QLatin1String("\\\\")) && !name.mid(2).contains(QLatin1Char('\\'));
            if (computer) {
                node.key = key + QLatin1Char('\\') + name;
                node.text = name.mid(2);
                node.image = QStringLiteral("NetComputer");
            } else {
                // Any other name is shown by its last segment, and that segment also ends the key.
                node.text = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
                node.key = key + QLatin1Char('\\') + node.text;
                node.image = QStringLiteral("Folder");
                node.selectedImage = QStringLiteral("OpenFolder");
            }
        }
        AdoptSpelling(node.key, pendingLocatePath);
        nodes.push_back(node);
    }
    return nodes;
}

}  // namespace zb
