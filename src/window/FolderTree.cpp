/*
 * Drives a QTreeWidget that shows a desktop root, a My Computer node with one node per drive, and
 * network nodes. A drive combo box mirrors the tree. Folder children load lazily: a node gets an
 * empty placeholder child, and Expand swaps it for real subfolders the first time the node opens.
 * nodes_ maps each key to its item, and currentKey_ holds the node whose folder the host shows.
 * Signals and the event filter route user actions to Expand, Collapse, NodeClick and DriveChanged.
 * The shared flags DriveSyncActive and TreeKeyHeld stop programmatic changes and held keys from
 * opening folders. InitFolderTree must run first, because it builds the roots that every later
 * lookup needs.
 */
#include "window/FolderTree.h"

#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "options/SettingKeys.h"
#include "options/Settings.h"
#include "platform/Drives.h"
#include "platform/NetworkPlaces.h"
#include "window/FolderKeys.h"
#include "window/Pictures.h"
#include "window/WindowState.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>

#include <algorithm>

namespace zb {

namespace {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
// Combo items keep their drive under Qt::UserRole, which is where QComboBox::addItem puts its data
// argument. Sharing the tree's role value is harmless because the two widgets are separate.
constexpr int kDriveKeyRole = Qt::UserRole;

QIcon TreeIcon(const QString &imageKey)
{
    // Maps an image key string back to its TreeImage. A theme icon is preferred; otherwise two
    // fallback pictures are combined. An unknown or empty key gives a null icon.
    static constexpr TreeImage kAll[] = {
        TreeImage::FdDrive, TreeImage::Removable, TreeImage::HardDisk, TreeImage::NetWorkDrv,
        TreeImage::CdDrive, TreeImage::Folder, TreeImage::OpenFolder, TreeImage::DeskTop,
        TreeImage::MyNet, TreeImage::NetProvider, TreeImage::NetDomain, TreeImage::NetComputer,
        TreeImage::MyCom,
    };
    for (const TreeImage image : kAll) {
        if (imageKey != QLatin1String(TreeImageKey(image)))
            continue;
        const QIcon themed = QIcon::fromTheme(TreeThemeIconName(image));
        if (!themed.isNull())
            return themed;
        QIcon icon(TreeFallbackPicture(image));
        icon.addPixmap(TreeFallbackPicture(image, 2));
        return icon;
    }
    return {};
}

struct DriveLook {
    QString image;
    QString caption;
};

DriveLook LookOfDrive(const DriveState &state, const QString &drive, const QString &volume)
{
    // Every caption ends in " (drive)", e.g. " (/mnt/usb)". Only a ready fixed or network drive
    // has its volume name placed before it.
    const QString suffix = QStringLiteral(" (") + drive + QLatin1Char(')');
    switch (state.type) {
    case DriveType::Removable:
        if (state.floppy)
            return {QStringLiteral("FdDrive"), QStringLiteral("3.5ｲﾝﾁ FD") + suffix};
        return {QStringLiteral("Removable"), suffix};
    case DriveType::Fixed:
        return {QStringLiteral("HardDisk"), state.ready ? volume + suffix : suffix};
    case DriveType::Network:
        return {QStringLiteral("NetWorkDrv"), state.ready ? volume + suffix : suffix};
    case DriveType::CdRom:
        return {QStringLiteral("CdDrive"), suffix};
    case DriveType::RamDisk:
        return {QStringLiteral("HardDisk"), suffix};
    case DriveType::Unknown:
        break;
    }
    // DriveType::Unknown falls through to the removable look.
    return {QStringLiteral("Removable"), suffix};
}

// The subfolders of a folder, as the file system lists them.
QStringList Subfolders(const QString &folder)
{
    QStringList names;
    // Hidden and system folders are listed too; "." and ".." are not.
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        names.append(it.fileName());
    }
    return names;
}

bool HasSubfolders(const QString &folder)
{
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // Stops at the first match, so it can decide whether a node needs a placeholder without
    // listing the whole folder.
    return it.hasNext();
}

bool IsPlaceholder(const QTreeWidgetItem *item)
{
    // A placeholder is the bare item addPlaceholder creates, with neither key nor text; real nodes
    // always have a text.
    return item->data(0, kKeyRole).toString().isEmpty() && item->text(0).isEmpty();
}

// Children in the order of their texts, capitals aside.
void SortChildrenByText(QTreeWidgetItem *node)
{
    QList<QTreeWidgetItem *> children = node->takeChildren();
    std::stable_sort(children.begin(), children.end(), [](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        const int c = a->text(0).compare(b->text(0), Qt::CaseInsensitive);
        // Sorts case-insensitively first, with a case-sensitive tie-break. "abc" and "ABC" compare
        // equal at first, and then "ABC" comes first.
        return c != 0 ? c < 0 : a->text(0) < b->text(0);
    });
    node->addChildren(children);
}

bool IsDescendant(const QTreeWidgetItem *item, const QTreeWidgetItem *ancestor)
{
    // Starts at the parent, so an item is not its own descendant, and a null item has no
    // ancestors.
    for (const QTreeWidgetItem *p = item ? item->parent() : nullptr; p != nullptr; p = p->parent()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

}  // namespace

const QString FolderTree::kMyNetworkKeyCopy = kMyNetworkKey;

FolderTree::FolderTree(QTreeWidget *tree, QComboBox *driveBox, FolderTreeSeams seams, MainWindowState &state,
                       FolderTreeHost &host, QObject *parent)
    : QObject(parent), tree_(tree), driveBox_(driveBox), seams_(seams), state_(state), host_(host)
{
    tree_->setHeaderHidden(true);
    // Long names scroll sideways rather than being cut short.
    tree_->setTextElideMode(Qt::ElideNone);
    tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree_->header()->setStretchLastSection(false);
    tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree_->setRootIsDecorated(true);
    tree_->setSortingEnabled(false);
    tree_->setContextMenuPolicy(Qt::NoContextMenu);
    tree_->installEventFilter(this);
    // Mouse presses arrive at the viewport, not the tree itself, so the right-click menu needs
    // this filter.
    tree_->viewport()->installEventFilter(this);
    driveBox_->installEventFilter(this);

    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *node) { Expand(node); });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *node) { Collapse(node); });
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { NodeClick(node); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [](QTreeWidgetItem *now, QTreeWidgetItem *before) {
        // A folder shows its open picture while it is selected.
        if (before != nullptr)
            before->setIcon(0, TreeIcon(before->data(0, kImageRole).toString()));
        if (now != nullptr) {
            const QString selected = now->data(0, kSelectedImageRole).toString();
            now->setIcon(0, TreeIcon(selected.isEmpty() ? now->data(0, kImageRole).toString() : selected));
        }
    });
    // activated fires only on a user choice, so syncDrive's setCurrentIndex does not come back
    // here as a drive change.
    connect(driveBox_, qOverload<int>(&QComboBox::activated), this, [this](int index) { DriveChanged(index); });
}

QTreeWidgetItem *FolderTree::addNode(QTreeWidgetItem *parent, const QString &key, const QString &text,
                                     const QString &image, const QString &selectedImage)
{
    auto *node = new QTreeWidgetItem;
    node->setText(0, text);
    node->setData(0, kKeyRole, key);
    node->setData(0, kImageRole, image);
    node->setData(0, kSelectedImageRole, selectedImage);
    node->setIcon(0, TreeIcon(image));
    if (parent != nullptr)
        parent->addChild(node);
    else
        tree_->addTopLevelItem(node);
    // A repeated key would replace the earlier entry in nodes_, so callers check nodes_.contains
    // before adding.
    nodes_.insert(key, node);
    return node;
}

void FolderTree::addPlaceholder(QTreeWidgetItem *node)
{
    // The empty child makes the view draw an expand arrow before any subfolder has been read.
    node->addChild(new QTreeWidgetItem);
}

void FolderTree::replacePlaceholder(QTreeWidgetItem *node)
{
    // Collapsing from inside the expand signal is queued by the view, so
    // the node gets its placeholder back and folds after this handler.
    addPlaceholder(node);
    // By key: the node may be gone by the time the view gets to it.
    const QString key = node->data(0, kKeyRole).toString();
    QMetaObject::invokeMethod(
        this,
        [this, key] {
            if (QTreeWidgetItem *again = nodes_.value(key))
                tree_->collapseItem(again);
        },
        Qt::QueuedConnection);
    node->setExpanded(false);
}

void FolderTree::removeNode(QTreeWidgetItem *node)
{
    // Drops the key of every node in the subtree from nodes_ before deleting, so the map keeps no
    // pointer to a freed item. Deleting a QTreeWidgetItem also deletes its children.
    QList<QTreeWidgetItem *> stack{node};
    while (!stack.isEmpty()) {
        QTreeWidgetItem *n = stack.takeLast();
        nodes_.remove(n->data(0, kKeyRole).toString());
        for (int i = 0; i < n->childCount(); ++i)
            stack.append(n->child(i));
    }
    delete node;
}

bool FolderTree::hasPlaceholder(const QString &key) const
{
    const QTreeWidgetItem *node = nodes_.value(key);
    // True for a node that has not been expanded yet, or that was folded back by
    // replacePlaceholder.
    return node != nullptr && node->childCount() > 0 && IsPlaceholder(node->child(0));
}

QString FolderTree::selectedKey() const
{
    const QTreeWidgetItem *node = tree_->currentItem();
    return node ? node->data(0, kKeyRole).toString() : QString();
}

QString FolderTree::folderOfKey(const QString &key) const
{
    const std::optional<KeyFolder> folder = FolderOfKey(key);
    if (!folder)
        return {};
    // A network folder maps to a local folder through the network seam, which may give an empty
    // result. Container keys give an empty result too.
    if (folder->network)
        return seams_.network.localFolder(folder->path);
    return WithTrailingSlash(folder->path);
}

QString FolderTree::driveOfKey(const QString &key) const
{
    const std::optional<KeyFolder> folder = FolderOfKey(key);
    if (!folder || folder->network)
        return {};
    return seams_.drives.driveOf(folder->path).drive;
}

void FolderTree::syncDrive(const QString &key)
{
    // An invalid drive (a container, a network place) leaves the box as it is.
    const QString drive = driveOfKey(key);
    const int index = drive.isEmpty() ? -1 : driveBox_->findData(drive, kDriveKeyRole);
    if (index < 0)
        return;
    // Restores the earlier flag value instead of clearing it, because InitFolderTree already holds
    // the flag and calls this from inside.
    const bool before = state_.DriveSyncActive;
    state_.DriveSyncActive = true;
    driveBox_->setCurrentIndex(index);
    state_.DriveSyncActive = before;
}

void FolderTree::selectNode(QTreeWidgetItem *node)
{
    if (node == nullptr)
        return;
    tree_->setCurrentItem(node);
    tree_->scrollToItem(node);
}

void FolderTree::selectKey(const QString &key)
{
    selectNode(nodes_.value(key));
}

void FolderTree::InitFolderTree(StartRequest &start)
{
    // Held for the whole setup, so any click or drive change during locating is turned away.
    state_.DriveSyncActive = true;
    BuildFolderTreeRoots();
    if (!start.StartFolder.isEmpty()) {
        QString folder = start.StartFolder;
        if (!IsNetworkKey(folder)) {
            // As the file system spells it, ending with "/".
            const QString canonical = QFileInfo(folder).canonicalFilePath();
            // canonicalFilePath is empty for a path that does not exist, so the cleaned path is
            // used instead. For example, "/home/aki/../aki/docs" becomes "/home/aki/docs/".
            folder = WithTrailingSlash(canonical.isEmpty() ? QDir::cleanPath(folder) : canonical);
        }
        const bool driveExists = IsNetworkKey(folder) || seams_.drives.driveOf(folder).exists;
        // On failure the start request is dropped and the saved start folder opens. With a file
        // name, the archive is marked for selection and the normalized folder stays in the
        // request. Without one, the request folder is cleared.
        if (!driveExists || !LocateFolderInTree(folder)) {
            start = {};
            state_.ArchiveToSelect.clear();
            OpenStartupFolder();
        } else if (!start.StartFileName.isEmpty()) {
            state_.ArchiveToSelect = start.StartFileName;
            start.StartFolder = folder;
        } else {
            start.StartFolder.clear();
        }
    } else {
        state_.ArchiveToSelect.clear();
        start.StartFileName.clear();
        OpenStartupFolder();
    }
    state_.DriveSyncActive = false;
}

void FolderTree::BuildFolderTreeRoots()
{
    tree_->clear();
    nodes_.clear();
    driveBox_->clear();
    desktopKey_ = GetSpecialFolderPath(seams_.folders, SpecialFolder::Desktop);
    // Without a desktop folder, the home folder with a trailing "/" acts as the desktop root's
    // key.
    if (desktopKey_.isEmpty())
        desktopKey_ = WithTrailingSlash(seams_.folders.path(SpecialFolder::Home));
    // The desktop must be top-level item 0: LocateFolderInTree and addNetworkNodes reach it that
    // way.
    QTreeWidgetItem *desktop = addNode(nullptr, desktopKey_, kDesktopText, QStringLiteral("DeskTop"));
    QTreeWidgetItem *computer = addNode(desktop, kMyComputerKey, kMyComputerText, QStringLiteral("MyCom"));
    desktop->setExpanded(true);
    for (const QString &drive : seams_.drives.drives()) {
        if (!drive.isEmpty())
            AddDriveNode(drive);
    }
    computer->setExpanded(true);
    addNetworkNodes(EnumerateNetworkLevel(seams_.network, QString(), desktopKey_, &pendingLocatePath_));
    // The drive of the user's home, where the program's own drive would be.
    const QString home = seams_.drives.driveOf(ProgramDriveRoot(seams_.folders)).drive;
    // Selects the home drive and records it as current without asking the host to show it.
    if (QTreeWidgetItem *node = findDriveNode(home)) {
        selectNode(node);
        currentKey_ = node->data(0, kKeyRole).toString();
    }
}

void FolderTree::AddDriveNode(const QString &drive)
{
    if (nodes_.contains(drive))
        return;
    // volumeName is asked only of a ready drive. Every drive node gets a placeholder, whether or
    // not it has folders.
    const DriveState state = seams_.drives.driveOf(drive);
    const QString volume = state.ready ? seams_.drives.volumeName(drive) : QString();
    const DriveLook look = LookOfDrive(state, drive, volume);
    QTreeWidgetItem *node = addNode(nodes_.value(kMyComputerKey), drive, look.caption, look.image);
    addPlaceholder(node);
    driveBox_->addItem(TreeIcon(look.image), look.caption, drive);
}

QTreeWidgetItem *FolderTree::findDriveNode(const QString &drive) const
{
    QTreeWidgetItem *computer = nodes_.value(kMyComputerKey);
    QTreeWidgetItem *node = nodes_.value(drive);
    // The parent check keeps only real drive nodes under My Computer, not folder nodes that happen
    // to share the key.
    return node != nullptr && node->parent() == computer ? node : nullptr;
}

void FolderTree::addNetworkNodes(const std::vector<TreeNodeSpec> &nodes)
{
    for (const TreeNodeSpec &spec : nodes) {
        if (nodes_.contains(spec.key))
            continue;
        QTreeWidgetItem *parent = nodes_.value(spec.parentKey);
        // A node whose parent key is unknown is hung under the desktop root.
        if (parent == nullptr)
            parent = tree_->topLevelItem(0);
        QTreeWidgetItem *node = addNode(parent, spec.key, spec.text, spec.image, spec.selectedImage);
        if (spec.placeholder)
            addPlaceholder(node);
    }
}

void FolderTree::OpenStartupFolder()
{
    const QString fallback = ProgramDriveRoot(seams_.folders);
    // A nonzero OpenDirOpt selects the second saved folder.
    const bool second = Read(seams_.settings, keys::OpenDirOpt) != 0;
    QString value = ReadFolder(seams_.settings, seams_.folders, second ? keys::OpenDir2 : keys::OpenDir1);
    // Desktop and network values skip the drive and folder checks, and their locate result is not
    // checked.
    if (NamesDesktop(value, false) || IsNetworkKey(value)) {
        LocateFolderInTree(value);
        return;
    }
    const DriveState drive = seams_.drives.driveOf(value);
    if (value.isEmpty() || !drive.exists || !QFileInfo(value).isDir()) {
        LocateFolderInTree(fallback);
        return;
    }
    if (!LocateFolderInTree(value))
        LocateFolderInTree(fallback);
}

bool FolderTree::LocateFolderInTree(const QString &wanted)
{
    QString path = wanted;
    // Each spelling of the desktop selects the root. The result is false only when the tree has no
    // items.
    if (path == kDesktopSetting || NamesDesktop(path, true) || path == desktopKey_) {
        QTreeWidgetItem *desktop = tree_->topLevelItem(0);
        selectNode(desktop);
        currentKey_ = desktopKey_;
        return desktop != nullptr;
    }
    // Folder keys carry no trailing separator, except the root "/". For example, "/home/aki/" is
    // looked up as "/home/aki" and "\\host\share\" as "\\host\share".
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.endsWith(QLatin1Char('\\')) && IsNetworkKey(path))
        path.chop(1);
    if (QTreeWidgetItem *node = nodes_.value(path)) {
        selectNode(node);
        currentKey_ = path;
        syncDrive(path);
        return true;
    }
    // The My Network root itself is not located; My Computer is selected instead and false is
    // returned.
    if (path == kMyNetworkKey) {
        selectKey(kMyComputerKey);
        return false;
    }
    const auto withSeparator = [](const QString &key) {
        const QChar sep = IsNetworkKey(key) ? QLatin1Char('\\') : QLatin1Char('/');
        return key.endsWith(sep) ? key : key + sep;
    };
    // Already selected, ignoring case and trailing separator, so "/HOME/aki" matches a selected
    // "/home/aki". currentKey_ is left as it is.
    if (withSeparator(selectedKey()).compare(withSeparator(path), Qt::CaseInsensitive) == 0)
        return true;

    QTreeWidgetItem *current = nullptr;
    QString prefix;
    QChar separator = QLatin1Char('/');
    if (IsNetworkKey(path)) {
        separator = QLatin1Char('\\');
        QTreeWidgetItem *network = myNetwork();
        if (network == nullptr)
            return false;
        if (path.startsWith(kMyNetworkKey)) {
            current = network;
            prefix = kMyNetworkKey;
        } else {
            // For "\\host\share\dir" the parts are "host", "share" and "dir". A path without a
            // share part fails. Any missing server or share node is created, and the walk then
            // starts from the share.
            const QStringList parts = path.mid(2).split(QLatin1Char('\\'));
            if (parts.size() < 2 || parts[1].isEmpty())
                return false;
            const QString serverKey = QStringLiteral("\\\\") + parts[0];
            const QString shareKey = serverKey + QLatin1Char('\\') + parts[1];
            QTreeWidgetItem *server = nodes_.value(serverKey);
            if (server == nullptr)
                server = addNode(network, serverKey, parts[0], QStringLiteral("NetComputer"));
            if (!nodes_.contains(shareKey))
                addPlaceholder(addNode(server, shareKey, parts[1], QStringLiteral("Folder"), QStringLiteral("OpenFolder")));
            current = nodes_.value(shareKey);
            if (current == nullptr)
                return false;
            prefix = shareKey;
        }
    } else {
        const QString drive = seams_.drives.driveOf(path).drive;
        if (drive.isEmpty())
            return false;
        current = findDriveNode(drive);
        // A drive that is not listed yet, such as one mounted later, is added before the walk
        // starts.
        if (current == nullptr) {
            AddDriveNode(drive);
            current = findDriveNode(drive);
        }
        if (current == nullptr)
            return false;
        prefix = drive;
    }

    if (!prefix.endsWith(separator))
        prefix += separator;
    // For drive "/" and path "/home/aki/docs", prefix is "/" and rest is "home/aki/docs", giving
    // home, aki and docs. For drive "/mnt/usb" the prefix is "/mnt/usb/".
    QString rest = path.mid(prefix.size());
    QStringList components;
    if (separator == QLatin1Char('\\')) {
        while (!rest.isEmpty()) {
            // A computer's remote name ("\\host") is one component.
            const qsizetype from = rest.startsWith(QLatin1String("\\\\")) ? 2 : 0;
            const qsizetype end = rest.indexOf(separator, from);
            components.append(end < 0 ? rest : rest.left(end));
            rest = end < 0 ? QString() : rest.mid(end + 1);
        }
    } else {
        components = rest.split(separator, Qt::SkipEmptyParts);
    }
    for (const QString &component : components) {
        // The key without the separator that prefix ends with ("/" stays "/").
        QString base = prefix;
        if (base.size() > 1)
            base.chop(1);
        // Under the root the key is "/home", not "//home". Elsewhere it is the parent key, the
        // separator and the component. For rest "p\\\h\s" the components are "p", "\\h" and "s",
        // which rebuild the triple-backslash My Network keys.
        pendingLocatePath_ = (separator == QLatin1Char('/') && base == QLatin1String("/"))
            ? QStringLiteral("/") + component
            : base + separator + component;
        current->setExpanded(true);
        // setExpanded emits itemExpanded only when the state changes, so the direct call covers a
        // node that was already open. Once the placeholder is gone, the second call does nothing.
        Expand(current);
        // AddSubfolderNodes may have rewritten pendingLocatePath_ to the real spelling. A request
        // for "/home/AKI" then finds the node "/home/aki".
        QTreeWidgetItem *next = nodes_.value(pendingLocatePath_);
        if (next == nullptr) {
            const QString folder = folderOfKey(pendingLocatePath_);
            // A folder that the listing did not produce, such as one named "RECYCLED", is still
            // added when it exists as a directory.
            if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
                next = addNode(current, pendingLocatePath_, component, QStringLiteral("Folder"), QStringLiteral("OpenFolder"));
                if (HasSubfolders(folder))
                    addPlaceholder(next);
            }
        }
        if (next == nullptr) {
            pendingLocatePath_.clear();
            // Nodes expanded so far stay open, and the selection stays where it was.
            return false;
        }
        // The next prefix is built from the found key, so later components follow the file
        // system's spelling.
        prefix = pendingLocatePath_ + separator;
        current = next;
    }
    selectNode(current);
    currentKey_ = current->data(0, kKeyRole).toString();
    syncDrive(currentKey_);
    pendingLocatePath_.clear();
    return true;
}

void FolderTree::Expand(QTreeWidgetItem *node)
{
    // Only the first opening of a node does work. Later expansions find no placeholder and return.
    if (node == nullptr || node->childCount() == 0 || !IsPlaceholder(node->child(0)))
        return;
    delete node->takeChild(0);
    tree_->setUpdatesEnabled(false);
    const QString key = node->data(0, kKeyRole).toString();
    const auto finish = [this] { tree_->setUpdatesEnabled(true); };

    // My Network containers fill from the network seam. An empty level gets its placeholder back
    // and folds, so it can be opened again.
    if (key.startsWith(kMyNetworkKey) && !FolderOfKey(key)) {
        addNetworkNodes(EnumerateNetworkLevel(seams_.network, key, desktopKey_, &pendingLocatePath_));
        if (node->childCount() == 0)
            replacePlaceholder(node);
        else
            SortChildrenByText(node);
        finish();
        return;
    }
    const QString folder = folderOfKey(key);
    // An empty folder or a drive that is still not ready after the prompt also folds back.
    if (folder.isEmpty() || !EnsureDriveReady(seams_.drives, seams_.prompts, folder, texts::kTitleDriveState)) {
        replacePlaceholder(node);
        tree_->scrollToItem(tree_->currentItem());
        finish();
        return;
    }
    AddSubfolderNodes(folder, key);
    if (node->childCount() > 0) {
        SortChildrenByText(node);
    } else if (findDriveNode(key) != nullptr || (IsNetworkKey(key) && !key.mid(2).contains(QLatin1Char('\\')))) {
        // A drive without folders may get some (a medium put in later).
        replacePlaceholder(node);
    }
    finish();
}

void FolderTree::AddSubfolderNodes(const QString &folder, const QString &parentKey)
{
    const QStringList names = Subfolders(folder);
    if (names.isEmpty())
        return;
    // More than five subfolders show a wait cursor while each one is probed for children.
    const bool wait = names.size() > 5;
    if (wait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    QTreeWidgetItem *parent = nodes_.value(parentKey);
    const bool network = IsNetworkKey(parentKey);
    for (const QString &name : names) {
        if (name.compare(QLatin1String("RECYCLED"), Qt::CaseInsensitive) == 0)
            continue;
        const QString key = network ? parentKey + QLatin1Char('\\') + name
                                    : (parentKey == QLatin1String("/") ? QStringLiteral("/") + name
                                                                       : parentKey + QLatin1Char('/') + name);
        // A mount point is shown once, as a drive of My Computer.
        if (nodes_.contains(key))
            continue;
        // Takes the listing's spelling of the folder being located. LocateFolderInTree then finds
        // the node by the exact key.
        if (!pendingLocatePath_.isEmpty() && key.compare(pendingLocatePath_, Qt::CaseInsensitive) == 0)
            pendingLocatePath_ = key;
        QTreeWidgetItem *node = addNode(parent, key, name, QStringLiteral("Folder"), QStringLiteral("OpenFolder"));
        if (HasSubfolders(JoinPath(folder, name)))
            addPlaceholder(node);
    }
    if (wait)
        QApplication::restoreOverrideCursor();
}

void FolderTree::NodeClick(QTreeWidgetItem *node)
{
    if (node == nullptr)
        return;
    const QString key = node->data(0, kKeyRole).toString();
    // Reselecting the current node, ignoring case, only releases the held-key flag.
    if (key.compare(currentKey_, Qt::CaseInsensitive) == 0) {
        state_.TreeKeyHeld = false;
        return;
    }
    // While busy or syncing, the tree jumps back to the current node.
    if (state_.busy() || state_.DriveSyncActive) {
        state_.TreeKeyHeld = false;
        selectKey(currentKey_);
        return;
    }
    // Selection moves while a key is held down are ignored. The key release calls this once for
    // the final node.
    if (state_.TreeKeyHeld) {
        state_.TreeKeyHeld = false;
        return;
    }
    const QString folder = folderOfKey(key);
    // Containers, and network folders with no local folder, become current with empty panes.
    if (!FolderOfKey(key) || (folder.isEmpty() && IsNetworkKey(key))) {
        syncDrive(key);
        currentKey_ = key;
        host_.ClearPanes();
        return;
    }
    const QString drive = seams_.drives.driveOf(folder).drive;
    const QString currentFolder = folderOfKey(currentKey_);
    const QString currentDrive = currentFolder.isEmpty() ? QString() : seams_.drives.driveOf(currentFolder).drive;
    if (!EnsureDriveReady(seams_.drives, seams_.prompts, folder, texts::kTitleDriveState)) {
        // If the unready drive is not the current folder's drive, the selection goes back to the
        // current folder. If it is the same drive, the current folder is gone too, so My Computer
        // becomes current with empty panes.
        if (drive != currentDrive) {
            selectKey(currentKey_);
        } else {
            selectKey(kMyComputerKey);
            currentKey_ = kMyComputerKey;
            host_.ClearPanes();
        }
        tree_->scrollToItem(tree_->currentItem());
        return;
    }
    // A folder that vanished is reported and its node removed. If the current node still exists it
    // is reselected; otherwise whatever node the view selected becomes current and is shown.
    if (!QFileInfo(folder).isDir()) {
        ShowFileMissingMessage(seams_.prompts, folder, texts::kTitle);
        removeNode(node);
        if (QTreeWidgetItem *previous = nodes_.value(currentKey_)) {
            selectNode(previous);
        } else if (QTreeWidgetItem *now = tree_->currentItem()) {
            currentKey_ = now->data(0, kKeyRole).toString();
            syncDrive(currentKey_);
            host_.ShowSelectedFolder();
        }
        tree_->scrollToItem(tree_->currentItem());
        return;
    }
    // The drive box is touched only when the drive changes.
    if (drive != currentDrive)
        syncDrive(key);
    currentKey_ = key;
    host_.ShowSelectedFolder();
}

void FolderTree::Collapse(QTreeWidgetItem *node)
{
    QTreeWidgetItem *current = tree_->currentItem();
    // Folding a branch that holds the selection moves the selection to the folded node. If that
    // node differs from currentKey_, it then opens as if clicked.
    if (current != nullptr && IsDescendant(current, node))
        selectNode(node);
    if (tree_->currentItem() == node && node->data(0, kKeyRole).toString() != currentKey_)
        NodeClick(node);
}

void FolderTree::DriveChanged(int index)
{
    if (state_.DriveSyncActive)
        return;
    // Puts the box back on the tree's selected drive, since the choice was not carried out.
    const auto restore = [this] { syncDrive(selectedKey()); };
    if (state_.busy()) {
        restore();
        return;
    }
    const QString drive = driveBox_->itemData(index, kDriveKeyRole).toString();
    if (drive.isEmpty() || !EnsureDriveReady(seams_.drives, seams_.prompts, drive, texts::kTitleDriveState)
        || !LocateFolderInTree(drive)) {
        restore();
        tree_->setFocus();
    } else {
        tree_->setFocus();
        host_.ShowSelectedFolder();
    }
    state_.WindowBusy = false;
}

bool FolderTree::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tree_) {
        // Auto-repeat events are skipped, so the flag stays set for as long as the key is held,
        // and the release opens the final node once.
        if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
            state_.TreeKeyHeld = true;
        } else if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
            state_.TreeKeyHeld = false;
            NodeClick(tree_->currentItem());
        } else if (event->type() == QEvent::FocusIn) {
            host_.RefreshCommandState();
        }
    } else if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton && !state_.busy())
            host_.ShowTreeMenu(mouse->globalPosition().toPoint());
    } else if (watched == driveBox_ && event->type() == QEvent::FocusIn) {
        host_.RefreshCommandState();
    }
    // Every event is passed on; the filter only watches and never swallows.
    return QObject::eventFilter(watched, event);
}

}  // namespace zb
