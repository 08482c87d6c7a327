#pragma once

// The split of the collection into runs of about equal size for the search tables.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace core {

class Connection;

// What the split of the collection knows of one table before reading it.
struct TableEstimate
{
    // About the bytes of the searched columns of all rows.
    double bytes = 0;
    // The name under which a statement reaches the rowid of an ordinary
    // table, whose read without ordering walks its rows in rowid order;
    // empty for any other table, which is then never split.
    QString rowid_name;
    // The smallest and the largest rowid; equal for an empty table.
    qint64 low = 0;
    qint64 high = 0;
};

// A run of rows of table `table`: those whose rowid is at least `from` and
// less than `to`, each bound only when given; the whole table when neither is.
struct ShardPart
{
    int table = 0;
    std::optional<qint64> from;
    std::optional<qint64> to;

    friend bool operator==(const ShardPart &, const ShardPart &) = default;
};

using ShardPlan = std::vector<std::vector<ShardPart>>;

// Splits the tables, in their order, into at most `shards` runs that follow
// each other and hold about equal bytes; only a table with a rowid name is
// split inside itself. Every row of every table lies in exactly one part,
// and the parts read one after the other give the rows in collection order.
ShardPlan plan_shards(const std::vector<TableEstimate> &tables, int shards);

// A quick estimate of table `table` of the main schema, from the rows at a
// few places of its rowid range: the rowid range is assumed to be densely
// filled. A table that cannot be read gets an empty estimate; the read
// itself then reports why.
TableEstimate estimate_table(Connection &connection, const QString &table, const QStringList &columns);

} // namespace core
