// Test helper of the silent runs: holds a file open without sharing, as a
// program in use does, so that the setup cannot replace it.
//
// hold_file PATH
//
// Creates PATH when it is missing, prints "held" once the file is open and
// keeps it open until its standard input ends (the test closes it) or two
// minutes have passed.  Exits 1 when the file cannot be opened.
#include <windows.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: hold_file PATH\n");
        return 2;
    }
    HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open %s (error %lu)\n", argv[1], GetLastError());
        return 1;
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
    CloseHandle(file);
    return 0;
}
