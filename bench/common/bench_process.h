#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// The sa password every benchmark's quillon-server is started with.
inline constexpr const char* kPassword = "Bench-Password-1";

// Starts args[0] (looked up on PATH) with stdout/stderr sent to the given descriptors
// (-1 keeps ours); returns its pid, or -1 when it cannot be started.
pid_t spawn(const std::vector<std::string>& args, int stdoutFd, int stderrFd = -1);

// Waits for the process; its exit status, or -1 when it did not exit normally.
int waitFor(pid_t pid);

// Runs a tool with its output discarded; returns its exit status.
int quietly(const std::vector<std::string>& args);

// User plus system CPU seconds the process has used so far (from /proc).
double cpuSeconds(pid_t pid);

}  // namespace bench
