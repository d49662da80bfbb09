#pragma once
// The seam for the network neighbourhood: a browsing service that names the
// providers, the domains of a provider, the computers of a domain and the
// shares of a computer, one level at a time, and says where a network path
// can be read on this machine.

#include <QString>
#include <QStringList>

namespace zb {

// The level to enumerate below. Empty provider: the top level (providers).
struct NetworkContainer {
    QString provider;
    // Empty: the provider's domains. A domain name: its computers. A
    // computer's remote name ("\\host"): its shares ("\\host\share").
    QString remoteName;
};

class NetworkPlaces {
public:
    virtual ~NetworkPlaces() = default;
    // The remote names of the level; empty when there is nothing or the
    // service cannot be reached.
    virtual QStringList enumerate(const NetworkContainer &container) const = 0;
    // The local folder that holds a network path ("\\host\share\sub"), ending
    // with "/"; empty when the share is not reachable from here.
    virtual QString localFolder(const QString &networkPath) const = 0;
};

}  // namespace zb
