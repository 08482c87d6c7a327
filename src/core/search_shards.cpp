// The split of the collection into runs of about equal size for the search tables.

#include "search_shards.h"

#include "sqlite.h"

#include <algorithm>

namespace core {

namespace {

// Rows read for the average size of a row.
constexpr int samples = 64;
// What a row costs the fill beside its bytes, counted in bytes.
constexpr double row_cost = 64;

// A place where a new run begins: the start of table `table`, or its first
// row with a rowid of at least `rowid`.
struct Cut
{
    int table = 0;
    std::optional<qint64> rowid;

    friend bool operator==(const Cut &, const Cut &) = default;
};

// The first name of rowid, _rowid_ and oid that no column of an ordinary
// rowid table bears, or an empty string.
QString free_rowid_name(Connection &connection, const QString &table)
{
    Statement kind(connection.handle(),
                   QStringLiteral("SELECT type, wr FROM pragma_table_list WHERE schema = 'main' AND name = ?1"));
    kind.bind(1, table);
    if (!kind.step() || kind.value(0).to_string() != QLatin1String("table") || kind.value(1).to_integer() != 0) {
        return QString();
    }
    Statement columns(connection.handle(), QStringLiteral("SELECT name FROM pragma_table_xinfo(?1, 'main')"));
    columns.bind(1, table);
    QStringList names;
    while (columns.step()) {
        names << columns.value(0).to_string().toLower();
    }
    for (const QString &name : {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
        if (!names.contains(name)) {
            return name;
        }
    }
    return QString();
}

std::optional<qint64> single_integer(Connection &connection, const QString &sql)
{
    Statement statement(connection.handle(), sql);
    if (!statement.step() || statement.value(0).type() != Value::Type::Integer) {
        return std::nullopt;
    }
    return statement.value(0).to_integer();
}

double single_real(Connection &connection, const QString &sql)
{
    Statement statement(connection.handle(), sql);
    if (!statement.step()) {
        return 0;
    }
    const Value value = statement.value(0);
    return value.type() == Value::Type::Integer ? double(value.to_integer())
           : value.type() == Value::Type::Real  ? value.to_real()
                                                : 0;
}

} // namespace

TableEstimate estimate_table(Connection &connection, const QString &table, const QStringList &columns)
{
    QStringList lengths;
    for (const QString &column : columns) {
        lengths << QStringLiteral("ifnull(length(CAST(") + quote_identifier(column) + QStringLiteral(" AS BLOB)), 0)");
    }
    const QString size = lengths.join(QStringLiteral(" + "));
    const QString source = main_table(table);
    TableEstimate estimate;
    try {
        const QString rowid = free_rowid_name(connection, table);
        if (rowid.isEmpty()) {
            const double rows = single_real(connection, QStringLiteral("SELECT count(*) FROM ") + source);
            const double average = single_real(
                connection, QStringLiteral("SELECT avg(") + size + QStringLiteral(") FROM (SELECT * FROM ") + source +
                                QStringLiteral(" LIMIT ") + QString::number(samples) + QLatin1Char(')'));
            estimate.bytes = rows * (average + row_cost);
            return estimate;
        }
        // Two statements: SQLite finds a minimum or a maximum alone in the
        // rowid's b-tree without reading the table.
        const std::optional<qint64> low =
            single_integer(connection, QStringLiteral("SELECT min(") + rowid + QStringLiteral(") FROM ") + source);
        const std::optional<qint64> high =
            single_integer(connection, QStringLiteral("SELECT max(") + rowid + QStringLiteral(") FROM ") + source);
        estimate.rowid_name = rowid;
        if (!low || !high || *high < *low) {
            return estimate;
        }
        estimate.low = *low;
        estimate.high = *high;
        // Unsigned, so that the span of any two rowids fits.
        const quint64 span = quint64(*high) - quint64(*low);
        Statement sample(connection.handle(), QStringLiteral("SELECT ") + size + QStringLiteral(" FROM ") + source +
                                                  QStringLiteral(" WHERE ") + rowid +
                                                  QStringLiteral(" >= ?1 ORDER BY ") + rowid +
                                                  QStringLiteral(" LIMIT 1"));
        double total = 0;
        int read = 0;
        for (int i = 0; i < samples; ++i) {
            const auto offset = quint64((long double)span * (i + 0.5L) / samples);
            sample.bind(1, qint64(quint64(*low) + std::min(offset, span)));
            if (sample.step()) {
                total += double(sample.value(0).to_integer());
                ++read;
            }
            sample.reset();
        }
        estimate.bytes = ((long double)span + 1) * ((read > 0 ? total / read : 0) + row_cost);
    } catch (const DatabaseError &) {
        estimate = TableEstimate();
    }
    return estimate;
}

ShardPlan plan_shards(const std::vector<TableEstimate> &tables, int shards)
{
    double total = 0;
    for (const TableEstimate &table : tables) {
        total += std::max(table.bytes, 0.0);
    }
    std::vector<Cut> cuts;
    double start = 0;
    size_t k = 0;
    for (int j = 1; j < shards && total > 0; ++j) {
        const double boundary = total * j / shards;
        // The table that holds the boundary; a table of no bytes holds none.
        while (k < tables.size() && start + std::max(tables[k].bytes, 0.0) <= boundary) {
            start += std::max(tables[k].bytes, 0.0);
            ++k;
        }
        if (k == tables.size()) {
            break;
        }
        const TableEstimate &table = tables[k];
        const double into = (boundary - start) / table.bytes;
        Cut cut{int(k), std::nullopt};
        if (!table.rowid_name.isEmpty() && table.high > table.low) {
            // Unsigned, so that the span of any two rowids fits.
            const quint64 span = quint64(table.high) - quint64(table.low);
            // The boundary counted in rowids from the smallest one.
            const long double place = ((long double)span + 1) * into;
            // Nearer a table's first or last row than its second or
            // last but one: the cut goes between the tables.
            if (place > (long double)span + 0.5L) {
                cut.table = int(k + 1);
            } else if (place >= 0.5L) {
                // Rounded, and kept inside the range so that both sides of
                // the cut keep a rowid of it.
                quint64 offset = span;
                if (place < 1.5L) {
                    offset = 1;
                } else if (place < (long double)span) {
                    offset = std::min(quint64(place + 0.5L), span);
                }
                cut.rowid = qint64(quint64(table.low) + offset);
            }
        } else if (into >= 0.5) {
            cut.table = int(k + 1);
        }
        if (cut.table == 0 && !cut.rowid) {
            continue;
        }
        if (cut.table < int(tables.size()) && (cuts.empty() || !(cuts.back() == cut))) {
            cuts.push_back(cut);
        }
    }

    ShardPlan plan(1);
    auto next = cuts.cbegin();
    for (int table = 0; table < int(tables.size()); ++table) {
        if (next != cuts.cend() && next->table == table && !next->rowid) {
            if (!plan.back().empty()) {
                plan.emplace_back();
            }
            ++next;
        }
        std::optional<qint64> from;
        for (; next != cuts.cend() && next->table == table; ++next) {
            plan.back().push_back({table, from, next->rowid});
            plan.emplace_back();
            from = next->rowid;
        }
        plan.back().push_back({table, from, std::nullopt});
    }
    if (plan.back().empty()) {
        plan.pop_back();
    }
    return plan;
}

} // namespace core
