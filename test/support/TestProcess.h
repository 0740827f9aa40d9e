#pragma once
// Runs a program (no shell) and collects its exit status and output, for tests that drive the
// command-line tool or a compiler.
#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1; // -1 when it could not be started or did not exit normally
    std::string out;
    std::string err;
};

ProcessResult RunProcess(const std::vector<std::string>& argv);
