// Test helper of the silent runs: holds a file open without sharing, as a
// program in use does, so that the setup cannot replace or delete it; or
// holds a named mutex, as a setup that is running does.
//
// hold_file PATH
// hold_file -mutex NAME
//
// Creates PATH when it is missing, prints "held" once the file is open (or
// the mutex created) and keeps it until its standard input ends (the test
// closes it) or two minutes have passed.  Exits 1 when the file cannot be
// opened or the mutex exists already.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    bool mutex = argc == 3 && std::strcmp(argv[1], "-mutex") == 0;
    if (argc != 2 && !mutex) {
        std::fprintf(stderr, "usage: hold_file PATH | hold_file -mutex NAME\n");
        return 2;
    }
    HANDLE held = nullptr;
    if (mutex) {
        held = CreateMutexA(nullptr, TRUE, argv[2]);
        if (!held || GetLastError() == ERROR_ALREADY_EXISTS) {
            std::fprintf(stderr, "cannot create the mutex %s (error %lu)\n", argv[2],
                         GetLastError());
            return 1;
        }
    } else {
        held = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "cannot open %s (error %lu)\n", argv[1], GetLastError());
            return 1;
        }
    }
    std::printf("held\n");
    std::fflush(stdout);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD started = GetTickCount();
    char buffer[64];
    DWORD got = 0;
    // A pipe's ReadFile returns when the writer closes it.
    while (GetTickCount() - started < 120000 &&
           ReadFile(input, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    }
    CloseHandle(held);
    return 0;
}
