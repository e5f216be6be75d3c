/*
 * Answers the cursor procedures by running the statement once at open and keeping its first result
 * set in memory. sp_cursoropen captures the rows through a FirstResultSink put in place of the
 * real sink, stores them in cursors_ and returns an id. sp_cursorfetch uses that id to move the
 * position and send a slice of the stored rows, and sp_cursorclose drops the entry. Later changes
 * to the tables therefore do not show in an open cursor.
 */
#include "forwarding_sink.h"
#include "session_impl.h"
#include "sqlite_util.h"

// Server cursors of the RPC API (sp_cursoropen, sp_cursorfetch, sp_cursorclose,
// sp_cursoroption), kept simple: a cursor is a static, read-only copy of its result.
namespace qsrv {

namespace {

// Keeps the first result set of a statement; passes messages and changes on.
class FirstResultSink : public ForwardingSink {
public:
    using ForwardingSink::ForwardingSink;
    std::vector<Column> resultColumns;
    std::vector<Row> rows;
    bool seen = false;

    // The second and later result sets only set second_, which makes row() drop their rows; the
    // columns and rows of the first stay as they are.
    void columns(const std::vector<Column>& cols, const std::vector<ComputeInfo>&) override {
        if (seen) {
            second_ = true;
            return;
        }
        seen = true;
        resultColumns = cols;
    }
    void row(const Row& values) override {
        if (!second_) rows.push_back(values);
    }

private:
    bool second_ = false;
};

// A parameter that is absent, NULL or not an integer gives an empty result, so callers can supply
// a default with value_or.
std::optional<int64_t> intArg(const std::vector<RpcParam>& params, std::size_t i) {
    if (i >= params.size()) return std::nullopt;
    if (auto* v = std::get_if<int64_t>(&params[i].value)) return *v;
    return std::nullopt;
}

}  // namespace

// False means the name is no cursor procedure and the caller has to look elsewhere. True means the
// call was answered, also when it failed; a failure shows in `status` and the message sent.
bool SessionImpl::runCursorRpc(const std::string& name, const RpcRequest& rpc,
                               std::vector<std::pair<std::string, Variable>>& outputs,
                               std::vector<const RpcParam*>& outputParams, int32_t& status) {
    if (name.rfind("sp_cursor", 0) != 0) return false;
    const auto& params = rpc.params;
    // Runs f with a frame on the stack that carries the procedure's name, so what f sends is
    // reported as coming from inside that procedure. The frame is removed right after.
    auto inProc = [&](auto&& f) {
        auto frame = std::make_unique<Frame>();
        frame->inProc = true;
        frame->procName = name;
        frame->nesting = 1;
        frames_.push_back(std::move(frame));
        f();
        frames_.pop_back();
    };
    auto error = [&](int32_t number, const std::string& text) {
        inProc([&] { message(makeError(number, 16, text)); });
        status = 1;
        return true;
    };
    // An OUTPUT parameter at `i` gets `value` back under the name SQL Server gives it.
    auto output = [&](std::size_t i, const char* pname, int64_t value) {
        if (i >= params.size()) return;
        // Keyed by the parameter's address, so rpc.params must stay in place for as long as named_
        // is consulted.
        named_[&params[i]] = pname;
        outputs.emplace_back(pname, Variable{types::intType(), value});
        if (params[i].output) outputParams.push_back(&params[i]);
    };
    auto find = [&]() -> ServerCursor* {
        const auto id = intArg(params, 0);
        return id ? cursors_.find(int32_t(*id)) : nullptr;
    };

    if (name == "sp_cursoropen") {
        if (params.size() < 2 || !std::holds_alternative<std::string>(params[1].value))
            return error(201, "Procedure 'sp_cursoropen' expects parameter '@stmt', which was "
                              "not supplied.");
        // Checked before the statement runs, so a call that is refused has no effects.
        if (cursors_.full()) {
            inProc([&] {
                message(makeError(701, 17,
                                  "There is insufficient system memory to run this query: a "
                                  "session keeps at most " +
                                      std::to_string(ServerCursors::kMaxOpen) +
                                      " server cursors open. sp_cursorclose releases them."));
            });
            status = 1;
            return true;
        }
        const std::string statement = std::get<std::string>(params[1].value);
        std::optional<std::string> definitions;
        if (params.size() > 5)
            if (auto* d = std::get_if<std::string>(&params[5].value)) definitions = *d;
        // While the statement runs, its rows go to the capture, which passes messages on to the
        // real sink. The target must be put back before anything below is sent, since `capture` is
        // local to this call.
        ResultSink* real = sink_.target;
        FirstResultSink capture(*real);
        sink_.target = &capture;
        // Errors are found by comparing the count before and after; if it moved, no cursor is
        // opened, even if some rows were captured.
        const int32_t errorsBefore = errorCount_;
        std::vector<std::pair<std::string, Variable>> ignoredOutputs;
        std::vector<const RpcParam*> ignoredParams;
        // Values for the statement's own parameters start at index 6: with 8 parameters there are
        // 2 values, at 6 and 7. With 6 or fewer a null pointer and 0 are passed, so &params[6] is
        // not formed out of range.
        const std::size_t values = params.size() > 6 ? params.size() - 6 : 0;
        runParameterized(name, statement, definitions, values ? &params[6] : nullptr, values,
                         ignoredOutputs, ignoredParams);
        sink_.target = real;
        if (errorCount_ != errorsBefore) {
            status = 1;
            return true;
        }
        // A statement without rows (DDL, DML) has run once, directly: no cursor, no error.
        if (!capture.seen) {
            output(0, "@cursor", 0);
            output(4, "@rowcount", 0);
            return true;
        }
        int32_t id = 0;
        ServerCursor& c = cursors_.open(id);
        c.columns = capture.resultColumns;
        c.rows = std::move(capture.rows);
        // The open sends only the column layout; rows follow with sp_cursorfetch.
        inProc([&] { sink_.columns(c.columns, {}); });
        output(0, "@cursor", id);
        output(2, "@scrollopt", 0x0008);  // static
        output(3, "@ccopt", 0x0001);      // read only
        output(4, "@rowcount", int64_t(c.rows.size()));
        return true;
    }
    if (name == "sp_cursorfetch") {
        ServerCursor* c = find();
        if (!c) return error(16950, "The variable does not currently have a cursor allocated to it.");
        const int64_t type = intArg(params, 1).value_or(fetch_type::kNext);
        const int64_t rownum = intArg(params, 2).value_or(0);
        const int64_t asked = intArg(params, 3).value_or(20);
        // A count of 0 is kept, as it asks for the columns alone. Negative counts become 1, and a
        // missing one has become 20 above.
        const int64_t count = asked == 0 ? 0 : std::max<int64_t>(1, asked);
        const int64_t total = int64_t(c->rows.size());
        // Moves the stored position even when no rows are asked for; false means an unknown fetch
        // type.
        if (!moveCursor(c->position, type, rownum, count, total))
            return error(16902, "sp_cursorfetch: The value of the parameter 'fetchtype' is "
                                "invalid.");
        if (count == 0) {
            inProc([&] {
                sink_.knownColumns(c->columns);
                sendDone(0, cur_cmd::kSelect, 0, true);
            });
            return true;
        }
        // position.start counts from 1, and a start outside the rows gives an empty slice. With 25
        // rows, start 21 and count 20, first is 20 and last is min(25, 40) = 25, so 5 rows are
        // sent.
        const bool onRows = c->position.start >= 1 && c->position.start <= total;
        const int64_t first = onRows ? c->position.start - 1 : 0;
        const int64_t last = onRows ? std::min(total, first + count) : 0;
        inProc([&] {
            sink_.knownColumns(c->columns);
            for (int64_t i = first; i < last; ++i) sink_.row(c->rows[std::size_t(i)]);
            sendDone(0, cur_cmd::kSelect, uint64_t(last - first), true);
        });
        return true;
    }
    if (name == "sp_cursorclose") {
        if (!find()) return error(16950, "The variable does not currently have a cursor allocated to it.");
        // find() has succeeded, so the first parameter is known to hold an integer and can be
        // dereferenced.
        cursors_.close(int32_t(*intArg(params, 0)));
        return true;
    }
    if (name == "sp_cursoroption") {
        if (!find()) return error(16950, "The variable does not currently have a cursor allocated to it.");
        return true;  // names and text sizes change nothing for a static copy
    }
    // Positioned changes and prepared cursors are not offered.
    return error(2812, "Could not find stored procedure '" + name + "'.");
}

}  // namespace qsrv
