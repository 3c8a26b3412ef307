// Tests of the command line: the switches of unattended runs read in any
// order and letter case, /D= taking the rest of the line, the faults that
// stop a silent run, and "-remove" selecting the uninstall wherever the mode
// choice has always found it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "command_line.h"
#include "entry.h"
#include "install.h"

namespace
{

struct Case {
    const char *command_line;
    int mode;
    int silent;
    const char *directory; // null: no usable /D=
    const char *log_file;
    int fault;
    const char *fault_word;
};

const Case cases[] = {
    // The switches, alone and together, in any order and letter case.
    {"", MODE_INSTALL, 0, nullptr, "", SWITCH_OK, ""},
    {nullptr, MODE_INSTALL, 0, nullptr, "", SWITCH_OK, ""},
    {"/S", MODE_INSTALL, 1, nullptr, "", SWITCH_OK, ""},
    {"  /s  ", MODE_INSTALL, 1, nullptr, "", SWITCH_OK, ""},
    {"/S /D=C:\\Vok", MODE_INSTALL, 1, "C:\\Vok", "", SWITCH_OK, ""},
    {"/LOG=C:\\v.log /s /d=D:\\Vok", MODE_INSTALL, 1, "D:\\Vok", "C:\\v.log", SWITCH_OK, ""},
    {"/log=c:\\v.log", MODE_INSTALL, 0, nullptr, "c:\\v.log", SWITCH_OK, ""},
    {"/S /LOG=a.log /LOG=b.log", MODE_INSTALL, 1, nullptr, "b.log", SWITCH_OK, ""},
    // /D= is the last switch: the rest of the line, blanks included, with
    // blanks around it and quotes dropped.
    {"/S /D=C:\\Program Files\\My Vok", MODE_INSTALL, 1, "C:\\Program Files\\My Vok", "", SWITCH_OK,
     ""},
    // /D= is the last switch: a switch inside its text is a fault (the words
    // from the switch on are still read, so /LOG= finds its file).
    {"/S /D=C:\\My Vok /LOG=x.log", MODE_INSTALL, 1, nullptr, "x.log", SWITCH_IN_DIRECTORY,
     "/LOG=x.log"},
    {"/D=C:\\Some Dir /S", MODE_INSTALL, 1, nullptr, "", SWITCH_IN_DIRECTORY, "/S"},
    {"/S /D=C:\\Some Dir \"/log=C:\\My Logs\\v.log\"", MODE_INSTALL, 1, nullptr,
     "C:\\My Logs\\v.log", SWITCH_IN_DIRECTORY, "\"/log=C:\\My Logs\\v.log\""},
    {"/S /D=C:\\A /d=C:\\B", MODE_INSTALL, 1, nullptr, "", SWITCH_IN_DIRECTORY, "/d=C:\\B"},
    // Only a switch as a word of its own counts.
    {"/S /D=C:\\Tools /Sdir", MODE_INSTALL, 1, "C:\\Tools /Sdir", "", SWITCH_OK, ""},
    {"/S /D=C:\\Vok/S", MODE_INSTALL, 1, "C:\\Vok/S", "", SWITCH_OK, ""},
    {"/S /D=  C:\\Vok \t ", MODE_INSTALL, 1, "C:\\Vok", "", SWITCH_OK, ""},
    {"/S /D=\"C:\\Program Files\\Vok\"", MODE_INSTALL, 1, "C:\\Program Files\\Vok", "", SWITCH_OK,
     ""},
    {"/S \"/D=C:\\Program Files\\Vok\"", MODE_INSTALL, 1, "C:\\Program Files\\Vok", "", SWITCH_OK,
     ""},
    {"/D=C:\\Vok\\", MODE_INSTALL, 0, "C:\\Vok\\", "", SWITCH_OK, ""},
    // Quotes group the blanks of a log file's name.
    {"/S /LOG=\"C:\\My Logs\\vok.log\"", MODE_INSTALL, 1, nullptr, "C:\\My Logs\\vok.log",
     SWITCH_OK, ""},
    {"\"/LOG=C:\\My Logs\\vok.log\" /S", MODE_INSTALL, 1, nullptr, "C:\\My Logs\\vok.log",
     SWITCH_OK, ""},
    // "-remove" anywhere in a word selects the uninstall, as it always has;
    // the directory of /D= and the file of /LOG= are not searched.
    {"-remove", MODE_UNINSTALL, 0, nullptr, "", SWITCH_OK, ""},
    {"-remove /S", MODE_UNINSTALL, 1, nullptr, "", SWITCH_OK, ""},
    {"/s -remove /log=u.log", MODE_UNINSTALL, 1, nullptr, "u.log", SWITCH_OK, ""},
    {"/S x-removeall", MODE_UNINSTALL, 1, nullptr, "", SWITCH_OK, ""},
    {"\"-remove\"", MODE_UNINSTALL, 0, nullptr, "", SWITCH_OK, ""},
    {"/S /D=C:\\Tools\\auto-remover", MODE_INSTALL, 1, "C:\\Tools\\auto-remover", "", SWITCH_OK,
     ""},
    {"/S /LOG=C:\\x-remove.log", MODE_INSTALL, 1, nullptr, "C:\\x-remove.log", SWITCH_OK, ""},
    {"/S -Remove", MODE_INSTALL, 1, nullptr, "", SWITCH_UNKNOWN, "-Remove"},
    // Faults: the first one is named; the rest of the line is still read.
    {"/S /Q", MODE_INSTALL, 1, nullptr, "", SWITCH_UNKNOWN, "/Q"},
    {"/SILENT", MODE_INSTALL, 0, nullptr, "", SWITCH_UNKNOWN, "/SILENT"},
    {"/S=1", MODE_INSTALL, 0, nullptr, "", SWITCH_UNKNOWN, "/S=1"},
    {"/Q /X /S /LOG=q.log", MODE_INSTALL, 1, nullptr, "q.log", SWITCH_UNKNOWN, "/Q"},
    {"/S /DIR=C:\\Vok", MODE_INSTALL, 1, nullptr, "", SWITCH_UNKNOWN, "/DIR=C:\\Vok"},
    {"/S /D=", MODE_INSTALL, 1, nullptr, "", SWITCH_NO_DIRECTORY, "/D="},
    {"/S /D=  \"\" ", MODE_INSTALL, 1, nullptr, "", SWITCH_NO_DIRECTORY, "/D="},
    {"/S /LOG=", MODE_INSTALL, 1, nullptr, "", SWITCH_NO_LOG_FILE, "/LOG="},
    {"/S /LOG=\"\" -remove", MODE_UNINSTALL, 1, nullptr, "", SWITCH_NO_LOG_FILE, "/LOG="},
};

TEST(CommandLine, ReadsTheSwitchesOfEveryForm)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("command line: ") + (c.command_line ? c.command_line : "(null)"));
        SetupSwitches switches;
        std::memset(&switches, 'X', sizeof(switches));
        int result = parse_command_line(c.command_line, &switches);
        EXPECT_EQ(result, c.fault == SWITCH_OK ? 1 : 0);
        EXPECT_EQ(switches.mode, c.mode);
        EXPECT_EQ(switches.silent, c.silent);
        EXPECT_EQ(switches.directory_given, c.directory ? 1 : 0);
        EXPECT_STREQ(switches.directory, c.directory ? c.directory : "");
        EXPECT_STREQ(switches.log_file, c.log_file);
        EXPECT_EQ(switches.fault, c.fault);
        EXPECT_STREQ(switches.fault_word, c.fault_word);
    }
}

// Without /D= and /LOG= the mode is the one the plain mode choice gives,
// for every line of the table above and for the mode choice's own cases.
TEST(CommandLine, ModeIsTheModeChoiceWithoutValues)
{
    const char *lines[] = {"-remove",      "-removeall",   "x y-remove z", "",
                           "-Remove",      "-remov",       "/remove",      "/S -remove",
                           "a\"-re\"move", "\"x -remove\""};
    for (const char *line : lines) {
        SetupSwitches switches;
        parse_command_line(line, &switches);
        EXPECT_EQ(switches.mode, choose_mode(line)) << "command line: " << line;
    }
    for (const Case &c : cases) {
        const char *line = c.command_line ? c.command_line : "";
        std::string upper = line;
        for (char &ch : upper)
            ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        if (upper.find("/D=") != std::string::npos || upper.find("/LOG=") != std::string::npos)
            continue;
        SetupSwitches switches;
        parse_command_line(line, &switches);
        EXPECT_EQ(switches.mode, choose_mode(line)) << "command line: " << line;
    }
}

TEST(CommandLine, RefusesValuesLongerThanAPath)
{
    SetupSwitches switches;
    std::string directory = "C:\\" + std::string(256, 'd'); // 259 characters
    EXPECT_EQ(parse_command_line(("/S /D=" + directory).c_str(), &switches), 1);
    EXPECT_EQ(switches.directory, directory);

    EXPECT_EQ(parse_command_line(("/S /D=" + directory + "e").c_str(), &switches), 0);
    EXPECT_EQ(switches.fault, SWITCH_LONG_DIRECTORY);
    EXPECT_EQ(switches.directory_given, 0);
    EXPECT_STREQ(switches.directory, "");

    std::string log = "/LOG=" + std::string(300, 'l') + " /S";
    EXPECT_EQ(parse_command_line(log.c_str(), &switches), 0);
    EXPECT_EQ(switches.fault, SWITCH_LONG_LOG_FILE);
    EXPECT_STREQ(switches.log_file, "");
    EXPECT_EQ(switches.silent, 1);

    // A long unknown word is named in part, never overrun.
    std::string unknown = "/S /" + std::string(500, 'u');
    EXPECT_EQ(parse_command_line(unknown.c_str(), &switches), 0);
    EXPECT_EQ(switches.fault, SWITCH_UNKNOWN);
    EXPECT_EQ(std::strlen(switches.fault_word), sizeof(switches.fault_word) - 1);
}

} // namespace
