#pragma once
// The rows of the contents list: the entries of the open archive. Built for
// large archives: rows keep their numbers and are written when shown, and a
// sort orders row indices once by the column's texts.

#include "window/EntryListing.h"
#include "window/EntryTypes.h"

#include <QAbstractTableModel>
#include <functional>
#include <optional>
#include <vector>

namespace zb {

class EntryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, TypeColumn, SizeColumn, PackedColumn, RatioColumn, TimeColumn, PathColumn, AttributeColumn, ColumnCount };

    explicit EntryListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The name cell takes a label edit, which the window starts itself.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // The end of a label edit: the name to keep in the row, or nothing to
    // keep the old one.
    std::function<std::optional<QString>(int row, const QString &edited)> labelEdited;

    // Replaces the rows (sorted by the current column) and their icons.
    void setRows(std::vector<EntryRow> rows, EntryIconList icons);
    void clear();
    void removeRowAt(int row);
    // Adds a row in its sorted place, with its icon; its row.
    int addRow(EntryRow row, const FileTypes &types);
    bool isEmpty() const { return rows_.empty(); }
    const EntryRow &rowAt(int row) const { return rows_[static_cast<size_t>(row)]; }
    // The text of a cell, as shown and as sorted.
    QString cellText(int row, int column) const;

    void sortRows(int column, Qt::SortOrder order);
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

private:
    std::vector<size_t> orderBy(int column, Qt::SortOrder order) const;
    // Puts the rows in the given order; the new row of every old one.
    std::vector<int> reorder(const std::vector<size_t> &positions);
    void sortInPlace();

    std::vector<EntryRow> rows_;
    EntryIconList icons_;
    int sortColumn_ = SizeColumn;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace zb
