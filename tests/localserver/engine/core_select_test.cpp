/*
 * Sends the simplest batch, select 1, through a new in-memory server and checks its one row and
 * the single DONE that reports a select with count 1.
 */
#include <gtest/gtest.h>

#include "core_recording_sink.h"

using namespace qsrv;

TEST(EngineBasics, SelectOne) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    auto sink = f.run("select 1");
    ASSERT_TRUE(sink.errors().empty()) << sink.errors()[0].text;
    ASSERT_EQ(sink.rows().size(), 1u);
    EXPECT_EQ(sink.rows()[0][0], Value(int64_t{1}));
    auto dones = sink.dones();
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_EQ(dones[0]->count, 1u);
    EXPECT_TRUE(dones[0]->status & done_status::kCount);
    EXPECT_EQ(dones[0]->curCmd, cur_cmd::kSelect);
}
