#pragma once
// The network part of the folder tree, one level at a time: the providers
// under My Network, the domains of a provider, the computers of a domain and
// the shares of a computer, with the keys, texts and images of their nodes.

#include <QString>
#include <vector>

namespace zb {

class NetworkPlaces;
struct NetworkContainer;

struct TreeNodeSpec {
    QString parentKey;
    QString key;
    QString text;
    QString image;
    QString selectedImage;  // empty: the image itself
    bool placeholder = false;  // gets a placeholder child, so that it can be expanded
};

// The container that a network node's key names.
NetworkContainer NetworkContainerOf(const QString &key);

// The nodes of the level below key (empty key: the top level, My Network
// and its providers, My Network only when there is at least one provider).
// A child whose key equals *pendingLocatePath without regard to case gives
// it its spelling.
std::vector<TreeNodeSpec> EnumerateNetworkLevel(const NetworkPlaces &places, const QString &key,
                                                const QString &desktopKey, QString *pendingLocatePath);

}  // namespace zb
