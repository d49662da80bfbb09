#pragma once
// The folder tree of the main window (tvwDir) and the drive combo box above
// it (Drive1): the desktop, My Computer with its drives and their folders,
// and My Network where a browsing service names places. Folders are read
// one level at a time, when their node is first expanded. Selecting a
// folder makes it the current folder, whose archives the window lists.

#include "window/NetworkLevel.h"

#include <QHash>
#include <QObject>
#include <QString>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace zb {

class Drives;
class NetworkPlaces;
class Prompts;
class SpecialFolders;
class SettingsBackend;
struct MainWindowState;
struct StartRequest;

// What the tree needs of the window around it.
class FolderTreeHost {
public:
    virtual ~FolderTreeHost() = default;
    // Empties both lists and the titles.
    virtual void ClearPanes() = 0;
    // Lists the archives of the selected node's folder.
    virtual void ShowSelectedFolder() = 0;
    // The tree or the drive box got the focus.
    virtual void RefreshCommandState() = 0;
    // The pop-up menu of the tree, at a point of the screen.
    virtual void ShowTreeMenu(const QPoint &globalPos) = 0;
};

struct FolderTreeSeams {
    Drives &drives;
    Prompts &prompts;
    const SpecialFolders &folders;
    const SettingsBackend &settings;
    const NetworkPlaces &network;
};

class FolderTree : public QObject {
    Q_OBJECT
public:
    FolderTree(QTreeWidget *tree, QComboBox *driveBox, FolderTreeSeams seams, MainWindowState &state,
               FolderTreeHost &host, QObject *parent = nullptr);

    // Builds the images and the roots, then selects the start folder (the
    // one asked for, else the saved one). Fills no list.
    void InitFolderTree(StartRequest &start);
    bool LocateFolderInTree(const QString &path);

    // The key of the node whose folder the lists show.
    QString CurrentFolderKey() const { return currentKey_; }
    // The key of the selected node, and its text.
    QString selectedKey() const;
    QString desktopKey() const { return desktopKey_; }
    // The local folder a key names, ending with "/"; empty for containers
    // and unreachable network places.
    QString folderOfKey(const QString &key) const;
    // The node of a key, or nullptr.
    QTreeWidgetItem *nodeOf(const QString &key) const { return nodes_.value(key); }
    // Whether a node has only its placeholder, and whether it is expanded.
    bool hasPlaceholder(const QString &key) const;

    // The handlers, run by the tree's signals and by tests.
    void NodeClick(QTreeWidgetItem *node);
    void Expand(QTreeWidgetItem *node);
    void DriveChanged(int index);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void BuildFolderTreeRoots();
    void OpenStartupFolder();
    void AddDriveNode(const QString &drive);
    void AddSubfolderNodes(const QString &folder, const QString &parentKey);
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &key, const QString &text,
                             const QString &image, const QString &selectedImage = {});
    void addPlaceholder(QTreeWidgetItem *node);
    void replacePlaceholder(QTreeWidgetItem *node);
    void removeNode(QTreeWidgetItem *node);
    void selectNode(QTreeWidgetItem *node);
    void selectKey(const QString &key);
    void syncDrive(const QString &key);
    QString driveOfKey(const QString &key) const;
    void Collapse(QTreeWidgetItem *node);
    QTreeWidgetItem *findDriveNode(const QString &drive) const;
    void addNetworkNodes(const std::vector<TreeNodeSpec> &nodes);
    QTreeWidgetItem *myNetwork() const { return nodes_.value(kMyNetworkKeyCopy); }

    static const QString kMyNetworkKeyCopy;

    QTreeWidget *tree_;
    QComboBox *driveBox_;
    FolderTreeSeams seams_;
    MainWindowState &state_;
    FolderTreeHost &host_;
    QHash<QString, QTreeWidgetItem *> nodes_;
    QString currentKey_;
    QString desktopKey_;
    QString pendingLocatePath_;
};

}  // namespace zb
