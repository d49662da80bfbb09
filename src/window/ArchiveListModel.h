#pragma once
// The rows of the archive list: one archive file each, with its icon, type,
// size, time and attributes as texts. Sorting compares the cell texts (the
// size cell is padded so that its text sorts in numeric order); once a sort
// column is set, rows added later take their place in the current order.

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace zb {

struct ArchiveRow {
    QString name;
    QString typeName;
    QString sizeText;
    QString timeText;
    QString attributes;
    QString iconKey;  // the pattern ("*.LZH"), or the file name of an executable
};

class ArchiveListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, TypeColumn, SizeColumn, TimeColumn, AttributeColumn, ColumnCount };

    explicit ArchiveListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The name cell takes a label edit, which the window starts itself.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // The end of a label edit: the text to keep in the row, or nothing to
    // keep the old one.
    std::function<std::optional<QString>(int row, const QString &edited)> labelEdited;

    // Empties the rows and the icons.
    void clear();
    // Adds a row, in its sorted place when a sort column is set; its row.
    int addRow(const ArchiveRow &row);
    void removeRowAt(int row);
    // The row of an archive by its name (exact), or -1.
    int rowOf(const QString &name) const;
    const ArchiveRow &rowAt(int row) const { return rows_[static_cast<size_t>(row)]; }
    bool isEmpty() const { return rows_.empty(); }

    // The icons, each stored once under its key.
    bool hasIcon(const QString &key) const { return icons_.contains(key); }
    void setIcon(const QString &key, const QIcon &icon);

    // Sorts by a column in an order; sorting stays on for later rows.
    void sortRows(int column, Qt::SortOrder order);
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

private:
    static const QString &cell(const ArchiveRow &row, int column);
    bool before(const ArchiveRow &a, const ArchiveRow &b) const;

    std::vector<ArchiveRow> rows_;
    QHash<QString, QIcon> icons_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace zb
