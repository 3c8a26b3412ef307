// Test helper: runs engine_main in this process with a vector of strings and
// returns what it wrote to its two streams and its status.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct EngineRun {
    std::string out;
    std::string err;
    int status;
};

// stdin_text, when given, is what the engine reads from its standard input.
EngineRun run_engine(const std::vector<std::string> &arguments, const std::string &stdin_text = "");

// A writable argument vector that outlives the call, for tests that look at
// what the engine left in it (the argument split points into it).
struct EngineVector {
    explicit EngineVector(const std::vector<std::string> &arguments);
    int count() const { return static_cast<int>(pointers.size()) - 1; }
    char **data() { return pointers.data(); }
    std::vector<std::unique_ptr<char[]>> strings;
    std::vector<char *> pointers; // ends with a null entry
};

EngineRun run_engine(EngineVector &vector, const std::string &stdin_text = "");
