#include "compute.h"

#include <cmath>

#include "convert.h"
#include "result_types.h"
#include "session_impl.h"
#include "sqlite_util.h"
#include "temporal.h"
#include "translator.h"
#include "type_names.h"
#include "value_codec.h"

namespace qsrv {

using namespace tsql;

namespace {

// -1/0/1 for two non-NULL values of one column.
int compareValues(const Value& a, const Value& b) {
    if (auto* x = std::get_if<int64_t>(&a))
        if (auto* y = std::get_if<int64_t>(&b)) return *x < *y ? -1 : *x > *y;
    if (auto* x = std::get_if<std::string>(&a))
        if (auto* y = std::get_if<std::string>(&b)) return types::compareText(*x, *y);
    if (auto* x = std::get_if<DateTime>(&a))
        if (auto* y = std::get_if<DateTime>(&b))
            return x->days != y->days ? (x->days < y->days ? -1 : 1)
                                      : (x->ticks < y->ticks ? -1 : x->ticks > y->ticks);
    if (auto* x = std::get_if<Decimal>(&a))
        if (auto* y = std::get_if<Decimal>(&b)) {
            uint8_t sc = std::max(x->scale, y->scale);
            Int128 l = types::rescale(*x, sc).unscaled, r = types::rescale(*y, sc).unscaled;
            return l < r ? -1 : l > r;
        }
    if (auto* x = std::get_if<double>(&a))
        if (auto* y = std::get_if<double>(&b)) return *x < *y ? -1 : *x > *y;
    if (auto* x = std::get_if<Timestamp>(&a))
        if (auto* y = std::get_if<Timestamp>(&b)) {
            const int64_t l = types::utcUnits(*x), r = types::utcUnits(*y);
            return l < r ? -1 : l > r;
        }
    if (auto* x = std::get_if<Bytes>(&a))
        if (auto* y = std::get_if<Bytes>(&b))
            return x->data.compare(y->data) < 0 ? -1 : x->data != y->data;
    return 0;
}

// Running state of one aggregate for the current group. argType decides which of the sums result()
// reads, and resultType is what the client was told to expect.
struct Accumulator {
    ComputeOp op;
    int operand;  // 0-based column
    ColumnType argType, resultType;
    int64_t count = 0;
    int64_t intSum = 0;
    double realSum = 0;
    Int128 exactSum = 0;
    uint8_t scale = 0;
    Value best = Null{};

    void reset() {
        count = 0;
        intSum = 0;
        realSum = 0;
        exactSum = 0;
        best = Null{};
    }

    void add(const Value& v) {
        // NULLs are skipped before counting, so 4, NULL, 6 gives a count of 2 and an average of 5.
        if (isNull(v)) return;
        ++count;
        if (op == ComputeOp::Min || op == ComputeOp::Max) {
            if (isNull(best))
                best = v;
            else {
                int c = compareValues(v, best);
                if ((op == ComputeOp::Min && c < 0) || (op == ComputeOp::Max && c > 0)) best = v;
            }
            return;
        }
        // Integers feed both sums because result() chooses by the declared column type, not by the
        // alternative the value held.
        if (auto* i = std::get_if<int64_t>(&v)) {
            intSum += *i;
            realSum += double(*i);
        } else if (auto* d = std::get_if<double>(&v)) {
            realSum += *d;
        } else if (auto* e = std::get_if<Decimal>(&v)) {
            scale = std::max(scale, e->scale);
            exactSum = types::rescale(Decimal{exactSum, scale}, scale).unscaled +
                       types::rescale(*e, scale).unscaled;
        }
    }

    Value result() const {
        if (op == ComputeOp::Count) return int64_t{count};
        if (op == ComputeOp::Min || op == ComputeOp::Max) return best;
        // Without a non-NULL value SUM and AVG are NULL, whereas COUNT has already returned 0
        // above.
        if (count == 0) return Null{};
        Value sum;
        ColumnType sumType;
        if (types::isIntegerType(argType.type)) {
            sum = int64_t{intSum};
            sumType = types::intType();
        } else if (types::isApproxType(argType.type)) {
            sum = realSum;
            sumType = types::floatType();
        } else {
            sum = Decimal{exactSum, scale};
            sumType = types::decimalType(38, scale);
        }
        if (op == ComputeOp::Avg) {
            // Integer averages truncate toward zero: 1, 2, 2 gives 5 / 3 = 1.
            if (auto* i = std::get_if<int64_t>(&sum))
                sum = int64_t{*i / count};
            else if (auto* d = std::get_if<double>(&sum))
                sum = *d / double(count);
            else {
                auto& dec = std::get<Decimal>(sum);
                // Widening to at least six decimals keeps the fraction: 10.00 over 3 rows is 1000
                // at scale 2, becomes 10000000 at scale 6, and divides to 3333333, that is
                // 3.333333.
                uint8_t sc = std::max<uint8_t>(dec.scale, 6);
                Decimal up = types::rescale(dec, sc);
                sum = Decimal{up.unscaled / count, sc};
                sumType = types::decimalType(38, sc);
            }
        }
        Value out;
        Message ignored;
        // If the conversion fails, the unconverted value is returned and the message is dropped.
        if (types::convert(sum, sumType, resultType, -1, out, ignored)) return out;
        return sum;
    }
};

struct ComputeState {
    ComputeInfo info;
    std::vector<Accumulator> acc;
};

}  // namespace

bool runCompute(SessionImpl& s, const SelectStmt& select, const QueryPlan& plan, sqlite3_stmt* stmt,
                uint64_t& count, int64_t limit) {
    const auto& cols = plan.columns;
    // A column of the COMPUTE clause names a select-list column by its output name or,
    // like SQL Server, by the table column it shows (`select c as x ... compute sum(i) by c`).
    auto columnOf = [&](const Expr& e) -> int {
        if (e.kind == ExprKind::Column) {
            const auto& c = e.as<ColumnExpr>();
            if (c.table.empty())
                for (std::size_t i = 0; i < cols.size(); ++i)
                    if (equalsNoCase(cols[i].name, c.column)) return int(i);
            int bySource = -1;
            for (std::size_t i = 0; i < plan.sources.size() && i < cols.size(); ++i) {
                const auto& [table, column] = plan.sources[i];
                if (column.empty() || !equalsNoCase(column, c.column)) continue;
                if (c.table.empty() || equalsNoCase(table, c.table)) return int(i);
                if (bySource < 0) bySource = int(i);
            }
            if (bySource >= 0) return bySource;
            for (std::size_t i = 0; i < cols.size(); ++i)
                if (equalsNoCase(cols[i].name, c.column)) return int(i);
        }
        if (e.kind == ExprKind::Literal && e.as<LiteralExpr>().literalKind == LiteralKind::Integer)
            return int(std::get<int64_t>(e.as<LiteralExpr>().value)) - 1;
        return -1;
    };
    std::vector<ComputeState> computes;
    uint16_t id = 0;
    for (const auto& cc : select.computes) {
        ComputeState st;
        st.info.id = ++id;
        for (const auto& b : cc.by) {
            int c = columnOf(*b);
            if (c < 0) {
                s.fail(
                    s.makeError(8135, 16, "The COMPUTE BY list does not match the ORDER BY list."));
                return false;
            }
            st.info.byColumns.push_back(uint16_t(c + 1));
        }
        for (const auto& a : cc.aggregates) {
            int c = columnOf(*a.arg);
            if (c < 0 || c >= int(cols.size())) {
                s.fail(s.makeError(8121, 16,
                                   "Column in the COMPUTE clause must be in the select list."));
                return false;
            }
            Accumulator acc;
            const std::string& f = a.function;
            acc.op = f == "count" ? ComputeOp::Count
                     : f == "sum" ? ComputeOp::Sum
                     : f == "avg" ? ComputeOp::Avg
                     : f == "min" ? ComputeOp::Min
                                  : ComputeOp::Max;
            acc.operand = c;
            acc.argType = cols[c].type;
            types::Aggregate agg = f == "count" ? types::Aggregate::Count
                                   : f == "sum" ? types::Aggregate::Sum
                                   : f == "avg" ? types::Aggregate::Avg
                                   : f == "min" ? types::Aggregate::Min
                                                : types::Aggregate::Max;
            Message err;
            if (!types::aggregateResultType(agg, acc.argType, acc.resultType, err)) {
                s.fail(err);
                return false;
            }
            acc.resultType = types::normalized(acc.resultType);
            ComputeColumn ccol;
            ccol.op = acc.op;
            ccol.operand = uint16_t(c + 1);
            ccol.column.name = f;
            ccol.column.type = acc.resultType;
            ccol.column.nullable = true;
            st.info.columns.push_back(ccol);
            st.acc.push_back(acc);
        }
        computes.push_back(std::move(st));
    }
    const bool tokens = s.session().supportsComputeTokens();
    std::vector<ComputeInfo> infos;
    for (const auto& c : computes) infos.push_back(c.info);
    ResultSink& sink = s.sink();
    bool open = false, pendingAgg = false;
    uint64_t setCount = 0;
    auto openRows = [&] {
        if (open) return;
        if (pendingAgg) s.sendDone(0, cur_cmd::kSelect, 1, true);
        pendingAgg = false;
        sink.columns(cols, tokens ? infos : std::vector<ComputeInfo>{});
        open = true;
        setCount = 0;
    };
    auto emit = [&](ComputeState& c) {
        Row values;
        for (const auto& a : c.acc) values.push_back(a.result());
        if (tokens) {
            openRows();
            sink.computeRow(c.info.id, values);
        } else {
            if (open) s.sendDone(0, cur_cmd::kSelect, setCount, true);
            if (pendingAgg) s.sendDone(0, cur_cmd::kSelect, 1, true);
            open = false;
            std::vector<Column> aggCols;
            for (const auto& cc : c.info.columns) aggCols.push_back(cc.column);
            sink.columns(aggCols, {});
            sink.row(values);
            pendingAgg = true;
        }
        for (auto& a : c.acc) a.reset();
    };
    Row row(cols.size()), previous;
    count = 0;
    bool ok = true;
    for (;;) {
        if (s.cancelled()) break;
        int rc = s.step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            Message m = s.sqliteError(rc);
            if (m.number) s.message(m);
            ok = false;
            break;
        }
        for (std::size_t i = 0; i < cols.size(); ++i)
            row[i] = types::readColumn(stmt, int(i), cols[i].type);
        if (count > 0) {
            // Inner groups (longer BY lists) break first.
            std::vector<ComputeState*> broken;
            for (auto& c : computes) {
                if (c.info.byColumns.empty()) continue;
                for (auto b : c.info.byColumns) {
                    const Value& x = row[b - 1];
                    const Value& y = previous[b - 1];
                    if (isNull(x) != isNull(y) || (!isNull(x) && compareValues(x, y) != 0)) {
                        broken.push_back(&c);
                        break;
                    }
                }
            }
            std::stable_sort(broken.begin(), broken.end(), [](auto* a, auto* b) {
                return a->info.byColumns.size() > b->info.byColumns.size();
            });
            for (auto* c : broken) emit(*c);
        }
        openRows();
        sink.row(row);
        ++count;
        ++setCount;
        for (auto& c : computes)
            for (auto& a : c.acc) a.add(row[a.operand]);
        previous = row;
        if (limit > 0 && int64_t(count) >= limit) break;
    }
    if (!ok) return false;
    if (count == 0) openRows();
    std::vector<ComputeState*> all;
    for (auto& c : computes) all.push_back(&c);
    std::stable_sort(all.begin(), all.end(), [](auto* a, auto* b) {
        return a->info.byColumns.size() > b->info.byColumns.size();
    });
    if (count > 0)
        for (auto* c : all) emit(*c);
    // The caller's DONE closes the last set: the aggregates' or the rows'.
    if (!tokens) count = pendingAgg ? 1 : setCount;
    return true;
}

}  // namespace qsrv
