// The engine's text streams and the one-line reply reader used by its
// questions.  Owns EngineStreams.
#include <cstdarg>
#include <cstring>

#include "engine.h"

EngineStreams streams = {stdout, stderr, stdin};

void out_printf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vfprintf(streams.out, format, ap);
    va_end(ap);
}

void err_printf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vfprintf(streams.err, format, ap);
    va_end(ap);
}

int read_reply(char *line, std::size_t size)
{
    line[0] = '\0';
    if (std::fgets(line, static_cast<int>(size), streams.in) == nullptr) {
        line[0] = '\0';
        return 0;
    }
    // A longer line is consumed whole: its rest must not answer a later
    // question.
    if (std::strchr(line, '\n') == nullptr) {
        int c;
        while ((c = std::fgetc(streams.in)) != EOF && c != '\n') {
        }
    }
    return 1;
}

const char *decimal_digits(uint64_t value, char (&text)[24])
{
    char *p = text + sizeof text - 1;
    *p = '\0';
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return p;
}
