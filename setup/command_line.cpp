// The setup's command line.  Owns SetupSwitches, the switches of the run,
// which the entry fills once at start.  The line is cut into words at blanks
// and tabs; double quotes group blanks into a word and are dropped from it,
// so /LOG="C:\My Logs\vok.log" names one file.  /D= is not a word: it takes
// the rest of the line, as installers of this kind do, so a directory with
// blanks needs no quotes (quotes around it are dropped all the same: no
// Windows path holds one).  "-remove" selects the uninstall wherever it
// stands in a word, as it always has; only the file of /LOG= and the
// directory of /D= are not searched, so that installing into a folder whose
// name holds those letters never turns into a removal.
#include "command_line.h"

#include <cctype>
#include <cstring>

#include "product.h"

SetupSwitches setup_switches;

namespace
{

const char DIRECTORY_SWITCH[] = "/D=";
const char LOG_SWITCH[] = "/LOG=";

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// text begins with prefix, compared without regard to case.
bool starts_with(const char *text, const char *prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) !=
            std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

void note_fault(SetupSwitches *switches, int fault, const char *word, std::size_t length)
{
    if (switches->fault != SWITCH_OK)
        return;
    switches->fault = fault;
    if (length >= sizeof(switches->fault_word))
        length = sizeof(switches->fault_word) - 1;
    std::memcpy(switches->fault_word, word, length);
    switches->fault_word[length] = '\0';
}

// Copies a switch's value (text of length, quotes dropped, blanks trimmed)
// into out (PATH_SIZE bytes).  Returns SWITCH_OK, or empty_fault or
// long_fault with out empty.
int take_value(const char *text, std::size_t length, char *out, int empty_fault, int long_fault)
{
    std::size_t used = 0;
    bool too_long = false;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '"')
            continue;
        if (used + 1 >= PATH_SIZE) {
            too_long = true;
            break;
        }
        out[used++] = text[i];
    }
    while (used > 0 && is_blank(out[used - 1]))
        --used;
    out[used] = '\0';
    std::size_t first = 0;
    while (first < used && is_blank(out[first]))
        ++first;
    std::memmove(out, out + first, used - first + 1);
    if (too_long) {
        out[0] = '\0';
        return long_fault;
    }
    return out[0] ? SWITCH_OK : empty_fault;
}

// The end of the word that starts at text: the first blank outside quotes.
const char *word_end(const char *text)
{
    bool quoted = false;
    for (; *text; ++text) {
        if (*text == '"')
            quoted = !quoted;
        else if (!quoted && is_blank(*text))
            break;
    }
    return text;
}

// A word as written, for comparisons that ignore its quotes.
void unquote(const char *text, std::size_t length, char *out, std::size_t size)
{
    std::size_t used = 0;
    for (std::size_t i = 0; i < length && used + 1 < size; ++i)
        if (text[i] != '"')
            out[used++] = text[i];
    out[used] = '\0';
}

bool contains(const char *text, std::size_t length, const char *needle)
{
    std::size_t needle_length = std::strlen(needle);
    for (std::size_t i = 0; i + needle_length <= length; ++i)
        if (std::memcmp(text + i, needle, needle_length) == 0)
            return true;
    return false;
}

// The first switch of the setup that stands as a word of its own (after a
// blank, quotes dropped) inside the text of /D=, or null.  /D= must be the
// last switch: "/D=C:\Some Dir /LOG=C:\setup.log" is a mistake, never a
// folder named "Some Dir " with a subfolder "LOG=C:" (which Windows would
// make of it).
const char *switch_inside(const char *value)
{
    for (const char *at = value; *at; ++at) {
        if (at == value || !is_blank(at[-1]))
            continue;
        const char *word = *at == '"' ? at + 1 : at;
        if (starts_with(word, LOG_SWITCH) || starts_with(word, DIRECTORY_SWITCH))
            return at;
        if (starts_with(word, QUIET_SWITCH)) {
            char after = word[std::strlen(QUIET_SWITCH)];
            if (after == '\0' || after == '"' || is_blank(after))
                return at;
        }
    }
    return nullptr;
}

// Reads the directory of /D=, which runs to the end of the line.  Returns
// null, or where the switch inside it begins: the words from there on are
// read as switches, so that a faulty run still finds its /LOG= file.
const char *take_directory(const char *value, SetupSwitches *switches)
{
    std::size_t length = std::strlen(value);
    if (const char *inside = switch_inside(value)) {
        switches->directory_given = 0;
        note_fault(switches, SWITCH_IN_DIRECTORY, inside,
                   static_cast<std::size_t>(word_end(inside) - inside));
        return inside;
    }
    // A second /D= after the fault: the run is refused all the same.
    if (switches->fault == SWITCH_IN_DIRECTORY)
        return nullptr;
    int fault =
        take_value(value, length, switches->directory, SWITCH_NO_DIRECTORY, SWITCH_LONG_DIRECTORY);
    switches->directory_given = fault == SWITCH_OK ? 1 : 0;
    if (fault != SWITCH_OK)
        note_fault(switches, fault, DIRECTORY_SWITCH, std::strlen(DIRECTORY_SWITCH));
    return nullptr;
}

} // namespace

int parse_command_line(const char *command_line, SetupSwitches *switches)
{
    std::memset(switches, 0, sizeof(*switches));
    switches->mode = MODE_INSTALL;
    const char *text = command_line ? command_line : "";
    while (*text) {
        if (is_blank(*text)) {
            ++text;
            continue;
        }
        const char *start = text[0] == '"' ? text + 1 : text;
        if (starts_with(start, DIRECTORY_SWITCH)) {
            const char *rest = take_directory(start + std::strlen(DIRECTORY_SWITCH), switches);
            if (!rest)
                break;
            text = rest;
            continue;
        }
        const char *end = word_end(text);
        std::size_t length = static_cast<std::size_t>(end - text);
        // Only the switch names matter here; a longer word is no switch.
        char word[16];
        unquote(text, length, word, sizeof(word));
        if (starts_with(word, LOG_SWITCH)) {
            const char *value = static_cast<const char *>(std::memchr(text, '=', length)) + 1;
            int fault = take_value(value, static_cast<std::size_t>(end - value), switches->log_file,
                                   SWITCH_NO_LOG_FILE, SWITCH_LONG_LOG_FILE);
            if (fault != SWITCH_OK)
                note_fault(switches, fault, LOG_SWITCH, std::strlen(LOG_SWITCH));
        } else if (contains(text, length, REMOVE_SWITCH)) {
            switches->mode = MODE_UNINSTALL;
        } else if (std::strlen(word) == std::strlen(QUIET_SWITCH) &&
                   starts_with(word, QUIET_SWITCH)) {
            switches->silent = 1;
        } else {
            note_fault(switches, SWITCH_UNKNOWN, text, length);
        }
        text = end;
    }
    return switches->fault == SWITCH_OK ? 1 : 0;
}

const char *switch_fault_text(int fault)
{
    switch (fault) {
    case SWITCH_OK:
        return "no fault";
    case SWITCH_UNKNOWN:
        return "unknown switch";
    case SWITCH_NO_DIRECTORY:
        return "no directory after the switch";
    case SWITCH_LONG_DIRECTORY:
        return "directory longer than 259 characters after the switch";
    case SWITCH_NO_LOG_FILE:
        return "no file after the switch";
    case SWITCH_LONG_LOG_FILE:
        return "file name longer than 259 characters after the switch";
    case SWITCH_LOG_NOT_OPENED:
        return "the log file cannot be opened";
    case SWITCH_IN_DIRECTORY:
        return "a switch inside the directory of /D= (it must be the last switch)";
    default:
        return "bad command line";
    }
}
