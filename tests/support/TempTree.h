#pragma once
// A temporary folder tree for tests: files and folders made on demand.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace zb::test {

class TempTree {
public:
    // The absolute path of a relative name in the tree.
    QString path(const QString &relative = {}) const;
    // Creates the file (and its folders) with the given content; returns its path.
    QString file(const QString &relative, const QByteArray &content = {});
    // Creates the folder (and its parents); returns its path.
    QString folder(const QString &relative);

private:
    QTemporaryDir dir_;
};

}  // namespace zb::test
