// The sample database script, batch by batch: it parses, and the engine runs every
// batch without an error.
#include <gtest/gtest.h>

#include <sstream>

#include "engine.h"
#include "parser.h"
#include "system_ignoring_sink.h"
#include "system_procedures.h"

namespace {

// Cuts the script at lines that are exactly "go"; a "GO" or a "go " with a trailing blank would
// stay inside the batch. The other lines get their newline back, so the first batch reads "create
// database sales\n".
std::vector<std::string> batches() {
    std::vector<std::string> out;
    std::istringstream in(qsrv::system::sampleDatabaseScript());
    std::string line, batch;
    while (std::getline(in, line)) {
        if (line == "go") {
            out.push_back(batch);
            batch.clear();
        } else {
            batch += line + "\n";
        }
    }
    // A batch is stored only when its "go" is reached, so statements after the last one would be
    // dropped untested.
    EXPECT_EQ(batch.find_first_not_of(" \n"), std::string::npos) << "text after the last go";
    return out;
}

// Keeps only messages above severity 10, since lower ones are informational, and counts the rows
// sent.
class ErrorSink : public IgnoringSink {
public:
    std::vector<qsrv::Message> errors;
    uint64_t rows = 0;
    void message(const qsrv::Message& m) override {
        if (m.severity > 10) errors.push_back(m);
    }
    void row(const qsrv::Row&) override { ++rows; }
};

TEST(SampleDatabase, EveryBatchParses) {
    auto all = batches();
    // Stops the test here if the split went wrong, before all[0] and all[1] are read.
    ASSERT_GE(all.size(), 10u);
    EXPECT_EQ(all[0], "create database sales\n");
    EXPECT_EQ(all[1], "use sales\n");
    for (size_t i = 0; i < all.size(); ++i) {
        auto parsed = qsrv::tsql::parseBatch(all[i]);
        EXPECT_TRUE(parsed.ok()) << "batch " << i << ": "
                                 << (parsed.error ? parsed.error->text : "") << "\n"
                                 << all[i];
    }
}

TEST(SampleDatabase, EngineRunsEveryBatchWithoutError) {
    qsrv::ServerOptions options;
    options.saPassword = "Sample-Test-1";
    std::string error;
    auto server = qsrv::Server::open(options, error);
    ASSERT_TRUE(server) << error;
    qsrv::SessionInfo info;
    info.spid = 51;
    info.login = "sa";
    auto session = server->createSession(info);
    ASSERT_TRUE(session);
    qsrv::CancelToken cancel;
    for (const auto& batch : batches()) {
        // The session is shared so that "use sales" still holds for later batches; the sink is
        // new, so an error is reported with its own batch.
        ErrorSink sink;
        session->executeBatch(batch, sink, cancel);
        for (const auto& e : sink.errors)
            ADD_FAILURE() << e.number << " " << e.text << " (line " << e.line << ")\n" << batch;
    }
    ErrorSink count;
    session->executeBatch("select * from sales..order_items", count, cancel);
    // A run without errors would not show that the inserts filled the table; the row count does.
    EXPECT_EQ(count.rows, 500u);
}

}  // namespace
