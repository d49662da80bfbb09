/*
 * Holds the archive rows as a vector of texts for a Qt table view, with icons in a hash that rows
 * sharing an iconKey use together. Both sorting and insertion order rows through before, which
 * compares the texts of the sort column. addRow's binary search therefore needs rows_ to stay in
 * that order from sortRows onward. A name edit goes through the labelEdited callback, which
 * decides the text that is kept.
 */
#include "window/ArchiveListModel.h"

#include <algorithm>

namespace zb {

ArchiveListModel::ArchiveListModel(QObject *parent) : QAbstractTableModel(parent) {}

int ArchiveListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ArchiveListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Every column outside the four named cases yields the name.
const QString &ArchiveListModel::cell(const ArchiveRow &row, int column)
{
    switch (column) {
    case TypeColumn: return row.typeName;
    case SizeColumn: return row.sizeText;
    case TimeColumn: return row.timeText;
    case AttributeColumn: return row.attributes;
    default: return row.name;
    }
}

QVariant ArchiveListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ArchiveRow &row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The edit role returns the same text, so an editor opens on the current name.
        return cell(row, index.column());
    case Qt::DecorationRole:
        // Only the name column carries an icon; a key missing from the hash gives an empty icon.
        if (index.column() == NameColumn)
            return icons_.value(row.iconKey);
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == SizeColumn ? int(Qt::AlignRight | Qt::AlignVCenter)
                                            : int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant ArchiveListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return section == SizeColumn ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn: return QStringLiteral("書庫ﾌｧｲﾙ");
    case TypeColumn: return QStringLiteral("ﾌｧｲﾙﾀｲﾌﾟ");
    case SizeColumn: return QStringLiteral("ｻｲｽﾞ (KB)");
    case TimeColumn: return QStringLiteral("更新日時");
    case AttributeColumn: return QStringLiteral("属 性");
    default: return {};
    }
}

Qt::ItemFlags ArchiveListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == NameColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ArchiveListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only an edit of a name cell is passed on, and only when a callback is set; with no
    // labelEdited, every edit is refused.
    if (role != Qt::EditRole || !index.isValid() || index.column() != NameColumn || index.row() >= rowCount()
        || !labelEdited)
        return false;
    const std::optional<QString> kept = labelEdited(index.row(), value.toString());
    // The callback runs outside the model and may change the rows, so the row is checked again
    // before it is written. When the callback returns nothing, the old name stays.
    if (!kept || index.row() >= rowCount())
        return false;
    rows_[static_cast<size_t>(index.row())].name = *kept;
    emit dataChanged(index, index);
    return true;
}

void ArchiveListModel::clear()
{
    beginResetModel();
    rows_.clear();
    icons_.clear();
    endResetModel();
}

bool ArchiveListModel::before(const ArchiveRow &a, const ArchiveRow &b) const
{
    // Case is ignored. Equal texts give false in both directions, so neither row counts as first.
    const int c = cell(a, sortColumn_).compare(cell(b, sortColumn_), Qt::CaseInsensitive);
    // Descending order just flips the sign test of the comparison.
    return sortOrder_ == Qt::AscendingOrder ? c < 0 : c > 0;
}

int ArchiveListModel::addRow(const ArchiveRow &row)
{
    auto at = rows_.end();
    // With no sort column the row goes at the end. upper_bound places it after every row that
    // compares equal, so a third "A.LZH" follows the two already there.
    if (sortColumn_ >= 0)
        at = std::upper_bound(rows_.begin(), rows_.end(), row,
                              [this](const ArchiveRow &a, const ArchiveRow &b) { return before(a, b); });
    const int position = static_cast<int>(at - rows_.begin());
    beginInsertRows({}, position, position);
    rows_.insert(at, row);
    endInsertRows();
    return position;
}

void ArchiveListModel::removeRowAt(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

int ArchiveListModel::rowOf(const QString &name) const
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

void ArchiveListModel::setIcon(const QString &key, const QIcon &icon)
{
    // The first icon stored under a key stays, and later icons for that key are ignored.
    if (!icons_.contains(key))
        icons_.insert(key, icon);
}

void ArchiveListModel::sortRows(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes, such as a selection or the current item, are remembered by the name of
    // their row so they can follow it to its new place after the sort.
    const QModelIndexList before_ = persistentIndexList();
    std::vector<QString> names;
    names.reserve(static_cast<size_t>(before_.size()));
    for (const QModelIndex &index : before_)
        names.push_back(rows_[static_cast<size_t>(index.row())].name);
    sortColumn_ = column;
    sortOrder_ = order;
    // stable_sort keeps rows with equal texts in their previous order.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [this](const ArchiveRow &a, const ArchiveRow &b) { return before(a, b); });
    QModelIndexList after;
    after.reserve(before_.size());
    for (qsizetype i = 0; i < before_.size(); ++i) {
        const int row = rowOf(names[static_cast<size_t>(i)]);
        // A name that is no longer found gives an invalid index; each index keeps its column.
        after.append(row < 0 ? QModelIndex() : index(row, before_[i].column()));
    }
    changePersistentIndexList(before_, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace zb
