// The setup's command line: the mode ("-remove" selects the uninstall) and
// the switches of unattended runs, /S (no window and no message box), /D=DIR
// (the installation directory; the last switch, it takes the rest of the
// line, blanks included, and a switch inside it is a fault) and /LOG=FILE
// (append the step log to FILE).  Switches are read case-blind and in any
// order.  parse_command_line only reads the text and fills SetupSwitches;
// the entry decides what a fault means (a bad command line stops a silent
// run with SILENT_BAD_COMMAND_LINE, the assistant goes on as before).
// Called by the setup entry; the record is read by the units that act on
// the switches.
#pragma once

#include "install.h"

// Exit statuses of a run, unattended or with the assistant.
enum : int {
    SILENT_DONE = 0,                  // installed, or an installation removed
    SILENT_LISTING_FAILED = 1,        // the archive could not be listed
    SILENT_MEMBER_FAILED = 2,         // a member could not be extracted
    SILENT_BAD_COMMAND_LINE = 3,      // nothing was touched
    SILENT_NOTHING_FOUND = 4,         // the uninstall found no installation
    SILENT_DIRECTORY_REFUSED = 5,     // the installation directory is refused; nothing created
    SILENT_NO_SPACE = 6,              // not enough space on the target's volume; nothing created
    SILENT_DAMAGED_PAYLOAD = 7,       // a member fails the test before the first write
    SILENT_OTHER_SETUP = 8,           // another setup is running; nothing touched
    SILENT_CANCELLED = 9,             // the assistant: cancelled by the user, rolled back
    SILENT_UNINSTALL_INCOMPLETE = 10, // files in use stayed; the entry stays for a second run
    SILENT_COMPLETION_FAILED = 11,    // a registry value, link or runtime file failed, rolled back
};

// The first fault of a command line.
enum : int {
    SWITCH_OK = 0,
    SWITCH_UNKNOWN = 1,        // a word that is no switch of the setup
    SWITCH_NO_DIRECTORY = 2,   // /D= with nothing after it
    SWITCH_LONG_DIRECTORY = 3, // /D= with more than 259 characters
    SWITCH_NO_LOG_FILE = 4,    // /LOG= with nothing after it
    SWITCH_LONG_LOG_FILE = 5,  // /LOG= with more than 259 characters
    SWITCH_LOG_NOT_OPENED = 6, // the file of /LOG= cannot be opened (found by the entry)
    SWITCH_IN_DIRECTORY = 7,   // a switch (/S, /LOG=, /D=) inside the text of /D=
};

// Room for the word a fault names in the log (longer words are cut).
enum : int { SWITCH_WORD_SIZE = 80 };

struct SetupSwitches {
    int mode;            // MODE_INSTALL or MODE_UNINSTALL
    int silent;          // /S was given
    int directory_given; // /D= was given with a usable directory
    char directory[PATH_SIZE];
    char log_file[PATH_SIZE]; // empty without /LOG=
    int fault;                // SWITCH_OK or the first fault met
    char fault_word[SWITCH_WORD_SIZE];
};
extern SetupSwitches setup_switches;

// Fills switches from command_line (the text after the program name; null
// counts as empty).  Returns 1 when the line holds no fault, 0 otherwise;
// the mode, /S and /LOG= are filled in either case, so that a faulty silent
// run can still say so in its log.
int parse_command_line(const char *command_line, SetupSwitches *switches);

// The log line's text of a fault ("unknown switch", ...).
const char *switch_fault_text(int fault);
