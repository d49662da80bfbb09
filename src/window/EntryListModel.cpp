/*
 * Presents the archive's entries as an eight-column table whose cells cellText formats on demand,
 * the same text that serves as the sort key. setRows and clear reset the whole model, addRow and
 * removeRowAt change one row with insert and remove notifications, and sortRows reorders the rows
 * under a layout change. Sorting has two steps: orderBy ranks the old row positions by
 * case-insensitive cell text with a stable sort, and reorder moves the rows into that order and
 * reports where each old row went. The sort column and order persist, so setRows and addRow place
 * rows by the last sort.
 */
#include "window/EntryListModel.h"

#include <algorithm>
#include <numeric>

namespace zb {

EntryListModel::EntryListModel(QObject *parent) : QAbstractTableModel(parent) {}

int EntryListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows and columns.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int EntryListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString EntryListModel::cellText(int row, int column) const
{
    const EntryRow &r = rows_[static_cast<size_t>(row)];
    switch (column) {
    case NameColumn: return r.ownName;
    case TypeColumn: return r.typeName;
    case SizeColumn: return EntrySizeText(r);
    case PackedColumn: return EntryPackedText(r);
    case RatioColumn: return EntryRatioText(r);
    case TimeColumn: return EntryTimeText(r.date, r.time);
    case PathColumn: return r.path;
    case AttributeColumn: return r.attributes;
    default: return {};
    }
}

QVariant EntryListModel::data(const QModelIndex &index, int role) const
{
    // The row check keeps a stale index from reading past rows_.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cellText(index.row(), index.column());
    case Qt::DecorationRole:
        if (index.column() == NameColumn)
            return icons_.icon(rows_[static_cast<size_t>(index.row())].iconKey);
        return {};
    case Qt::TextAlignmentRole:
        // The three numeric columns, size, compressed size and ratio, are right-aligned to match
        // their padded texts.
        return (index.column() >= SizeColumn && index.column() <= RatioColumn)
            ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return (section >= SizeColumn && section <= RatioColumn) ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                                 : int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn: return QStringLiteral("格納ﾌｧｲﾙ");
    case TypeColumn: return QStringLiteral("ﾌｧｲﾙﾀｲﾌﾟ");
    case SizeColumn: return QStringLiteral("ｻｲｽﾞ (Bytes)");
    case PackedColumn: return QStringLiteral("圧縮ｻｲｽﾞ");
    case RatioColumn: return QStringLiteral("圧縮率 (%)");
    case TimeColumn: return QStringLiteral("更新日時");
    case PathColumn: return QStringLiteral("パ ス");
    case AttributeColumn: return QStringLiteral("属 性");
    default: return {};
    }
}

void EntryListModel::setRows(std::vector<EntryRow> rows, EntryIconList icons)
{
    beginResetModel();
    rows_ = std::move(rows);
    icons_ = std::move(icons);
    sortInPlace();
    endResetModel();
}

void EntryListModel::clear()
{
    beginResetModel();
    rows_.clear();
    icons_.clear();
    endResetModel();
}

Qt::ItemFlags EntryListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == NameColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

bool EntryListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // An edit is taken only when labelEdited is set.
    if (role != Qt::EditRole || !index.isValid() || index.column() != NameColumn || index.row() >= rowCount()
        || !labelEdited)
        return false;
    // The callback may change the model, so the row is checked again before the name is written
    // back; a nullopt keeps the old name and reports the edit as refused.
    const std::optional<QString> kept = labelEdited(index.row(), value.toString());
    if (!kept || index.row() >= rowCount())
        return false;
    rows_[static_cast<size_t>(index.row())].ownName = *kept;
    emit dataChanged(index, index);
    return true;
}

void EntryListModel::removeRowAt(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // The icon list is left as it is; only the row goes.
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

int EntryListModel::addRow(EntryRow row, const FileTypes &types)
{
    icons_.AddEntryIcon(types, {row.typeName, row.iconKey, QString()});
    rows_.push_back(std::move(row));
    const int last = static_cast<int>(rows_.size()) - 1;
    // cellText reads rows by index, so the new row is appended first to get its key, then taken
    // out again and inserted at its place with proper insert notifications.
    const QString key = cellText(last, sortColumn_);
    int at = 0;
    // The scan stops at the first row that sorts after the key, so a new row goes after all equal
    // ones; for example, ascending keys a, c and the new key b give at 1.
    for (; at < last; ++at) {
        const int c = cellText(at, sortColumn_).compare(key, Qt::CaseInsensitive);
        if (sortOrder_ == Qt::AscendingOrder ? c > 0 : c < 0)
            break;
    }
    EntryRow added = std::move(rows_.back());
    rows_.pop_back();
    beginInsertRows({}, at, at);
    rows_.insert(rows_.begin() + at, std::move(added));
    endInsertRows();
    return at;
}

std::vector<size_t> EntryListModel::orderBy(int column, Qt::SortOrder order) const
{
    // Each cell text is written once; row positions are sorted by them.
    std::vector<QString> keys(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
        keys[i] = cellText(static_cast<int>(i), column);
    std::vector<size_t> positions(rows_.size());
    std::iota(positions.begin(), positions.end(), size_t{0});
    const bool ascending = order == Qt::AscendingOrder;
    // Stable, so rows with equal texts keep their current relative order; descending swaps the
    // comparison instead of reversing the result, which keeps equal rows in the same order as
    // well.
    std::stable_sort(positions.begin(), positions.end(), [&](size_t a, size_t b) {
        // Numbers compare as their padded text: a leading space sorts before a digit, so shorter
        // numbers come first as long as they fit the cell width.
        const int c = keys[a].compare(keys[b], Qt::CaseInsensitive);
        return ascending ? c < 0 : c > 0;
    });
    return positions;
}

std::vector<int> EntryListModel::reorder(const std::vector<size_t> &positions)
{
    std::vector<int> newRowOf(rows_.size());
    std::vector<EntryRow> sorted;
    sorted.reserve(rows_.size());
    // positions[newRow] holds an old row; for example, {2,0,1} puts old row 2 first and gives
    // newRowOf {1,2,0}.
    for (size_t newRow = 0; newRow < positions.size(); ++newRow) {
        newRowOf[positions[newRow]] = static_cast<int>(newRow);
        sorted.push_back(std::move(rows_[positions[newRow]]));
    }
    rows_ = std::move(sorted);
    return newRowOf;
}

void EntryListModel::sortInPlace()
{
    // No persistent indices are moved here; it is called only from setRows, inside a model reset.
    reorder(orderBy(sortColumn_, sortOrder_));
}

void EntryListModel::sortRows(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Selected rows stay selected: their persistent indices follow them.
    const QModelIndexList before = persistentIndexList();
    // The column and order are stored before sorting so that later addRow calls insert by them.
    sortColumn_ = column;
    sortOrder_ = order;
    const std::vector<int> newRowOf = reorder(orderBy(column, order));
    QModelIndexList after;
    after.reserve(before.size());
    // Each persistent index keeps its column and moves to its row's new place; invalid ones stay
    // invalid.
    for (const QModelIndex &index : before)
        after.append(index.isValid() ? this->index(newRowOf[static_cast<size_t>(index.row())], index.column())
                                     : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace zb
