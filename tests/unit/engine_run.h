// Test helper: runs engine_main in this process with a vector of strings and
// returns what it wrote to its two streams and its status.
#pragma once

#include <string>
#include <vector>

struct EngineRun {
    std::string out;
    std::string err;
    int status;
};

// stdin_text, when given, is what the engine reads from its standard input.
EngineRun run_engine(const std::vector<std::string> &arguments, const std::string &stdin_text = "");
