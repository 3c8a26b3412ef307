// Engine entry and options (placeholder until the entry is written).
#include "engine.h"

EngineOptions options;
ArgumentState args;
EngineBuffers buffers;

int engine_main(int, char **) { return ST_OK; }
