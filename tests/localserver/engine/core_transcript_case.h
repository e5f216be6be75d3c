#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core_recording_sink.h"

// One batch run on a fresh server, compared with the transcript SQL Server gives for it.
struct TranscriptCase {
    const char* name;
    const char* setup;     // batches split at lines "go"; none may fail
    const char* batch;     // the batch under test
    const char* expected;  // RecordingSink::text() of it
};

inline void PrintTo(const TranscriptCase& c, std::ostream* os) {
    *os << c.name;
}

inline std::string transcriptCaseName(const ::testing::TestParamInfo<TranscriptCase>& info) {
    return info.param.name;
}

inline void expectTranscript(const TranscriptCase& c) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    const std::string setup = c.setup;
    for (std::size_t start = 0; start < setup.size();) {
        std::size_t end = setup.find("\ngo\n", start);
        std::string batch = setup.substr(start, end == std::string::npos ? end : end - start);
        auto sink = f.run(batch);
        ASSERT_TRUE(sink.errors().empty()) << batch << "\n" << sink.text();
        start = end == std::string::npos ? setup.size() : end + 4;
    }
    EXPECT_EQ(f.run(c.batch).text(), c.expected);
}
