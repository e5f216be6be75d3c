// A static server cursor's moves: which rows each fetch of a sequence gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursor_fetch.h"

namespace {

using namespace qsrv::fetch_type;

struct Fetch {
    int64_t type;
    int64_t rownum;
    int64_t count;
    const char* rows;  // "first-last" of what is sent, "-" for no data
};

std::string rowsOf(const qsrv::CursorPosition& p, int64_t count, int64_t total) {
    if (count == 0 || p.start < 1 || p.start > total) return "-";
    return std::to_string(p.start) + "-" + std::to_string(std::min(total, p.start + count - 1));
}

// Each list starts on a freshly opened cursor over 10 rows.
TEST(CursorFetch, SequencesOverTenRows) {
    const std::vector<std::vector<Fetch>> sequences = {
        // Rowsets of 3 step forward and back by 3.
        {{kNext, 0, 3, "1-3"},
         {kNext, 0, 3, "4-6"},
         {kPrev, 0, 3, "1-3"},
         {kPrev, 0, 3, "-"},
         {kNext, 0, 3, "1-3"}},
        {{kLast, 0, 3, "8-10"},
         {kPrev, 0, 3, "5-7"},
         {kNext, 0, 3, "8-10"},
         {kNext, 0, 3, "-"},
         {kPrev, 0, 3, "8-10"}},
        // A PRIOR that would start before row 1 starts at row 1, one from row 1 gives none.
        {{kAbsolute, 2, 3, "2-4"}, {kPrev, 0, 3, "1-3"}, {kPrev, 0, 3, "-"}},
        // Before the first row PRIOR and RELATIVE give no data, not row 1.
        {{kPrev, 0, 1, "-"}, {kRelative, -1, 1, "-"}, {kRelative, 2, 1, "2-2"}},
        {{kFirst, 0, 1, "1-1"}, {kRelative, -1, 1, "-"}, {kNext, 0, 1, "1-1"}},
        {{kFirst, 0, 2, "1-2"},
         {kRelative, 4, 2, "5-6"},
         {kRelative, -2, 2, "3-4"},
         {kRelative, 0, 2, "3-4"},
         {kRelative, 20, 2, "-"},
         {kRelative, -1, 2, "10-10"}},
        {{kAbsolute, -2, 5, "9-10"},
         {kAbsolute, 0, 1, "-"},
         {kAbsolute, 11, 1, "-"},
         {kAbsolute, -11, 1, "-"},
         {kAbsolute, 10, 1, "10-10"}},
        {{kLast, 0, 20, "1-10"}, {kNext, 0, 20, "-"}, {kPrev, 0, 20, "1-10"}},
        // nrows 0 sends nothing and stands before the row it names: ODBC's ABSOLUTE 3 on
        // a dynamic cursor is FIRST with 0 rows, then RELATIVE 3.
        {{kFirst, 0, 0, "-"}, {kRelative, 3, 3, "3-5"}, {kRelative, 1, 3, "4-6"}},
        {{kAbsolute, 5, 0, "-"}, {kNext, 0, 2, "5-6"}},
        {{kLast, 0, 0, "-"}, {kNext, 0, 1, "10-10"}, {kNext, 0, 1, "-"}},
    };
    for (const auto& seq : sequences) {
        qsrv::CursorPosition pos;
        std::string trace;
        for (const Fetch& f : seq) {
            ASSERT_TRUE(qsrv::moveCursor(pos, f.type, f.rownum, f.count, 10));
            trace += std::to_string(f.type) + "/" + std::to_string(f.rownum) + " ";
            EXPECT_EQ(rowsOf(pos, f.count, 10), f.rows) << trace;
        }
    }
    qsrv::CursorPosition pos;
    EXPECT_FALSE(qsrv::moveCursor(pos, 0x80, 0, 1, 10));
}

// An empty cursor has nothing at any position.
TEST(CursorFetch, EmptyCursorGivesNoData) {
    for (int64_t type : {kFirst, kNext, kPrev, kLast, kAbsolute, kRelative}) {
        qsrv::CursorPosition pos;
        ASSERT_TRUE(qsrv::moveCursor(pos, type, 1, 3, 0));
        EXPECT_EQ(rowsOf(pos, 3, 0), "-") << type;
    }
}

}  // namespace
