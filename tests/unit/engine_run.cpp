// Runs engine_main with its streams pointed at temporary files.
#include "engine_run.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine.h"

// Flushes what was written through f, then reads it from the start. Closes f, so the caller must
// not use it again.
static std::string read_all(FILE *f)
{
    std::string text;
    std::fflush(f);
    std::rewind(f);
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    std::fclose(f);
    return text;
}

// Each argument gets its own writable array, terminator included, so the pointers stay valid while
// the list of strings grows.
EngineVector::EngineVector(const std::vector<std::string> &arguments)
{
    for (const std::string &a : arguments) {
        strings.emplace_back(new char[a.size() + 1]);
        std::memcpy(strings.back().get(), a.c_str(), a.size() + 1);
        pointers.push_back(strings.back().get());
    }
    pointers.push_back(nullptr);
}

EngineRun run_engine(EngineVector &vector, const std::string &stdin_text)
{
    // The streams are shared state: they are put back only after the temporary files are read and
    // closed, so nested or later users never see closed files.
    EngineStreams saved = streams;
    streams.out = std::tmpfile();
    streams.err = std::tmpfile();
    streams.in = std::tmpfile();
    std::fwrite(stdin_text.data(), 1, stdin_text.size(), streams.in);
    // Without the rewind the engine would start reading at the end of the text.
    std::rewind(streams.in);

    EngineRun run;
    run.status = engine_main(vector.count(), vector.data());
    run.out = read_all(streams.out);
    run.err = read_all(streams.err);
    std::fclose(streams.in);
    streams = saved;
    return run;
}

EngineRun run_engine(const std::vector<std::string> &arguments, const std::string &stdin_text)
{
    EngineVector vector(arguments);
    return run_engine(vector, stdin_text);
}
