// tempdb as SQL Server has it: tables not named #... are every session's until the server
// stops; # tables stay their session's own.
#include <gtest/gtest.h>

#include "core_recording_sink.h"

using namespace qsrv;

namespace {

TEST(Tempdb, PlainTablesAreSharedAndHashTablesPrivate) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    auto maker = f.newSession();
    auto other = f.newSession();
    ASSERT_EQ(f.run("use tempdb\ncreate table shared_t (i int, t text)\n"
                    "insert shared_t values (1, 'one')\ncreate table #mine (k int)",
                    maker.get())
                  .errors()
                  .size(),
              0u);
    ASSERT_TRUE(f.run("create table #theirs (k int)", other.get()).errors().empty());
    struct Case {
        const char* sql;
        const char* expected;
    };
    const Case cases[] = {
        {"select i, t from tempdb..shared_t", "COLS i:int t:text\nROW 1|'one'\nDONE 1\n"},
        {"update tempdb..shared_t set i = 2\nselect i from tempdb..shared_t",
         "DONE 1\nCOLS i:int\nROW 2\nDONE 1\n"},
        // tempdb's catalog shows the shared table and this session's own # table only.
        {"select name from tempdb..sysobjects where type = 'U' order by name",
         "COLS name:varchar(30)\nROW '#theirs'\nROW 'shared_t'\nDONE 2\n"},
        {"select c.name from tempdb..syscolumns c join tempdb..sysobjects o on o.id = c.id "
         "where o.name = 'shared_t' order by c.colid",
         "COLS name:varchar(30)\nROW 'i'\nROW 't'\nDONE 2\n"},
        {"select object_name(object_id('tempdb..shared_t'))",
         "COLS :varchar(30)?\nROW 'shared_t'\nDONE 1\n"},
        {"select count(*) from tempdb..#mine",
         "MSG 208/16: Invalid object name 'tempdb..#mine'.\nDONE! -\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(f.run(c.sql, other.get()).text(), c.expected) << c.sql;
    // The maker's end leaves the table; a drop takes it from everyone.
    maker.reset();
    EXPECT_EQ(f.run("select count(*) from tempdb..shared_t", other.get()).rows().size(), 1u);
    ASSERT_TRUE(f.run("drop table tempdb..shared_t", other.get()).errors().empty());
    EXPECT_EQ(f.run("select object_id('tempdb..shared_t')").rows().at(0).at(0), Value{Null{}});
}

}  // namespace
