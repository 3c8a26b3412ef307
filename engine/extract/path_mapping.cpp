// Output path mapping and directories.  mapname() turns the current member's
// name into an output path below the extraction root: it cleans the name
// character by character, splits it at '/', and has checkdir() append each
// directory (creating it when needed) and then the file name.  checkdir()
// keeps the extraction root and builds every path twice, once as mapped
// (long_path) and once with each component in 8.3 form where the volume
// refuses the long one (fat_path, the path actually used).
//
// A member name never leads outside the root: components of two dots are
// refused, empty components (a leading '/', "//") and leading separators
// inside a component are dropped, a ':' never survives where it names a
// drive, and a volume label member maps to its last component only.  Owns
// PathState; called by the extraction driver, and by the engine entry for
// the root.
#include "path_mapping.h"

#include <cctype>
#include <cstring>
#include <new>

#include "../archive.h"
#include "../headers.h"
#include "../platform/platform.h"

PathState paths;

static void release_paths()
{
    paths.long_path.reset();
    paths.fat_path.reset();
    paths.long_end = paths.fat_end = paths.path_capacity = 0;
}

static char *new_buffer(std::size_t size)
{
    return new (std::nothrow) char[size];
}

// ---- 8.3 names ----

char *map_component_to_fat(const char *component, char *end)
{
    if (std::strcmp(component, ".") == 0)
        return end;
    if (std::strcmp(component, "..") == 0) {
        *end++ = '.';
        *end++ = '.';
        *end = '\0';
        return end;
    }

    char *const start = end;
    char *p = end;
    char *last_dot = nullptr;
    bool dot_named = false;
    for (const char *c = component; *c != '\0'; ++c) {
        if (*c == '[' || *c == ']') {
            *p++ = '_';
        } else if (*c == '.') {
            if (c == component) {
                // A leading dot gets a '_' in front: FAT names cannot start
                // with one.
                *p++ = '_';
                dot_named = true;
            } else if (dot_named) {
                // A second dot: the name has an extension after all, so the
                // leading dot becomes the '_' it was written as.
                std::memmove(start, start + 1, static_cast<std::size_t>(p - start - 1));
                --p;
                dot_named = false;
            }
            last_dot = p;
            *p++ = '_';
        } else {
            *p++ = *c;
        }
    }

    const std::size_t length = static_cast<std::size_t>(p - start);
    if (last_dot == nullptr) {
        char *underscore = nullptr;
        for (char *q = start; q < p; ++q)
            if (*q == '_')
                underscore = q;
        if (underscore != nullptr) {
            std::size_t before = static_cast<std::size_t>(underscore - start);
            std::size_t after = length - before - 1;
            if ((before < 8 ? before : 8) + (after < 3 ? after : 3) > 8)
                last_dot = underscore;
        }
        if (last_dot == nullptr) {
            if (length > 8)
                p = start + 8;
            *p = '\0';
            return p;
        }
    }

    *last_dot = '.';
    const std::size_t before = static_cast<std::size_t>(last_dot - start);
    std::size_t after = static_cast<std::size_t>(p - last_dot - 1);
    if (after > 3)
        after = 3;
    if (before > 8) {
        std::memmove(start + 8, last_dot, after + 1);
        p = start + 8 + 1 + after;
    } else {
        p = last_dot + 1 + after;
    }
    *p = '\0';
    return p;
}

// ---- names Windows changes or takes as devices ----

static bool same_letters(const char *a, const char *b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i]))
            return false;
    return true;
}

bool is_device_name(const char *component)
{
    // Windows looks at the part before the first dot, without the blanks
    // that end it: "nul.zip", "NUL .txt" and "lpt2.tar.gz" are devices.
    const char *dot = std::strchr(component, '.');
    std::size_t n =
        dot != nullptr ? static_cast<std::size_t>(dot - component) : std::strlen(component);
    while (n > 0 && component[n - 1] == ' ')
        --n;
    static const char *const plain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char *name : plain)
        if (n == std::strlen(name) && same_letters(component, name, n))
            return true;
    if (n < 4 || !(same_letters(component, "COM", 3) || same_letters(component, "LPT", 3)))
        return false;
    // The number: a digit, or a superscript 1, 2 or 3, which Windows takes
    // too; as an ANSI byte (B9, B2, B3) or in UTF-8 (C2 and that byte).
    const auto *digit = reinterpret_cast<const unsigned char *>(component + 3);
    const auto superscript = [](unsigned char c) { return c == 0xB9 || c == 0xB2 || c == 0xB3; };
    if (n == 4)
        return std::isdigit(digit[0]) || superscript(digit[0]);
    return n == 5 && digit[0] == 0xC2 && superscript(digit[1]);
}

void map_windows_component(const char *component, char *out)
{
    if (std::strcmp(component, ".") == 0 || std::strcmp(component, "..") == 0) {
        std::strcpy(out, component);
        return;
    }
    if (is_device_name(component))
        *out++ = '_';
    std::size_t n = std::strlen(component);
    std::memcpy(out, component, n + 1);
    while (n > 0 && (out[n - 1] == '.' || out[n - 1] == ' '))
        out[--n] = '_';
}

// ---- checkdir ----

static void append(char *buffer, std::size_t &end, const char *text, std::size_t count)
{
    // The buffers are sized for the whole member name; never write past them.
    if (end + count + 1 > paths.path_capacity)
        count = paths.path_capacity - end - 1;
    std::memcpy(buffer + end, text, count);
    end += count;
    buffer[end] = '\0';
}

static void append_to_fat(const char *component, bool as_is)
{
    if (as_is) {
        append(paths.fat_path.get(), paths.fat_end, component, std::strlen(component));
        return;
    }
    // The 8.3 form is never longer than the component plus one character,
    // which the buffer's size allows for.
    char *end = map_component_to_fat(component, paths.fat_path.get() + paths.fat_end);
    paths.fat_end = static_cast<std::size_t>(end - paths.fat_path.get());
}

static void forget_directories()
{
    std::vector<PathState::KnownDirectory>().swap(paths.known_directories);
    paths.short_names_only = -1;
}

// The path that names the volume the members go to: the root, or the
// current directory without one.
static const char *output_volume_path()
{
    return paths.root_length > 0 ? paths.root_path.get() : ".";
}

// True when the output volume keeps 8.3 names only, so that every
// component takes its 8.3 form; asked once per root.
static bool short_names_only()
{
    if (paths.short_names_only < 0)
        paths.short_names_only = platform_short_names_only(output_volume_path()) != 0 ? 1 : 0;
    return paths.short_names_only == 1;
}

static int set_root(char *path)
{
    forget_directories();
    paths.root_path.reset();
    paths.root_length = 0;
    platform_set_output_root(nullptr);
    if (path == nullptr || path[0] == '\0')
        return 0;

    std::size_t length = std::strlen(path);
    const bool has_drive = platform_has_drive_letters() &&
                           std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    bool slash_removed = false;
    if (length > 1 && path[length - 1] == '/') {
        path[--length] = '\0';
        slash_removed = true;
    }

    char root[8];
    const char *stored = path;
    if (has_drive && length == 2) {
        // A drive alone: its root, or its current directory.
        root[0] = path[0];
        root[1] = ':';
        root[2] = '\0';
        if (!slash_removed)
            std::strcat(root, ".");
        stored = root;
    } else {
        FileStatus status;
        if (platform_stat(path, &status) != 0 || !status.is_directory) {
            if (!args.create_dirs_allowed)
                return 2;
            if (platform_mkdir(path) != 0) {
                err_printf("checkdir:  can't create extraction directory: %s\n", path);
                fflush(streams.err);
                return 3;
            }
        }
    }

    const std::size_t stored_length = std::strlen(stored);
    const bool ends_in_slash = stored[stored_length - 1] == '/';
    const std::size_t root_length = stored_length + (ends_in_slash ? 0 : 1);
    paths.root_path.reset(new_buffer(root_length + 1));
    if (!paths.root_path)
        return 10;
    std::memcpy(paths.root_path.get(), stored, stored_length);
    paths.root_path[root_length - 1] = '/';
    paths.root_path[root_length] = '\0';
    paths.root_length = static_cast<int>(root_length);
    platform_set_output_root(paths.root_path.get());
    return 0;
}

static int init_path_for_member()
{
    release_paths();
    // Room for the root, the member name and its zero, plus one character
    // per component for 8.3 forms that grow ('.a' becomes '_.a').
    std::size_t components = 1;
    for (const char *c = headers.member_name; *c != '\0'; ++c)
        if (*c == '/')
            ++components;
    paths.path_capacity = static_cast<std::size_t>(paths.root_length) +
                          static_cast<std::size_t>(paths.member_name_length) + components + 2;
    paths.long_path.reset(new_buffer(paths.path_capacity));
    paths.fat_path.reset(new_buffer(paths.path_capacity));
    if (!paths.long_path || !paths.fat_path) {
        release_paths();
        return 10;
    }
    paths.long_path[0] = paths.fat_path[0] = '\0';
    paths.long_end = paths.fat_end = 0;
    paths.directory_depth = 0;

    if (headers.current_member->flags.volume_label) {
        char letter = 0;
        const char *root = paths.root_path.get();
        if (platform_has_drive_letters() && paths.root_length > 0 &&
            std::isalpha(static_cast<unsigned char>(root[0])) && root[1] == ':') {
            letter = root[0];
        } else {
            char full[OUTPUT_PATH_LIMIT];
            if (platform_full_path(".", full, sizeof full) == 0) {
                err_printf("checkdir warning: current dir path too long\n");
                release_paths();
                return 1;
            }
            letter = full[0];
        }
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        // Only a drive letter names a drive; a path without one (a network
        // path, a POSIX path) has no label to set.
        const bool is_letter = letter >= 'a' && letter <= 'z';
        paths.label_drive = is_letter ? letter - 'a' + 1 : 0;
        if (options.volume_label_level == 0 || !is_letter ||
            (options.volume_label_level == 1 && !platform_is_removable_drive(paths.label_drive))) {
            release_paths();
            return MAPNAME_LABEL_SKIPPED;
        }
        return 0; // the label alone will be appended
    }

    if (paths.root_length > 0) {
        append(paths.long_path.get(), paths.long_end, paths.root_path.get(),
               static_cast<std::size_t>(paths.root_length));
        append(paths.fat_path.get(), paths.fat_end, paths.root_path.get(),
               static_cast<std::size_t>(paths.root_length));
    }
    return 0;
}

static void path_too_long_message()
{
    err_printf("checkdir error:  path too long: %s\n", shown_name(paths.long_path.get()));
    fflush(streams.err);
}

static int append_dir(const char *component)
{
    append(paths.long_path.get(), paths.long_end, component, std::strlen(component));
    const std::size_t depth = paths.directory_depth++;
    std::vector<PathState::KnownDirectory> &known = paths.known_directories;
    if (depth < known.size() && known[depth].long_path == paths.long_path.get() &&
        known[depth].fat_path.size() + 2 <= paths.path_capacity) {
        // Found or created for an earlier member of this run: the same
        // long path has the same 8.3 form.
        const std::string &fat = known[depth].fat_path;
        std::memcpy(paths.fat_path.get(), fat.c_str(), fat.size() + 1);
        paths.fat_end = fat.size();
        append(paths.long_path.get(), paths.long_end, "/", 1);
        append(paths.fat_path.get(), paths.fat_end, "/", 1);
        return 0;
    }
    if (depth < known.size())
        known.resize(depth);
    append_to_fat(component, !short_names_only());
    const bool too_long = paths.long_end > DIRECTORY_PATH_LIMIT;

    FileStatus status;
    if (platform_stat(paths.fat_path.get(), &status) != 0) {
        if (!args.create_dirs_allowed)
            return 2;
        if (too_long) {
            path_too_long_message();
            return 4;
        }
        const int made = platform_mkdir(paths.fat_path.get());
        if (made == PLATFORM_LINK_REFUSED) {
            err_printf("checkdir error:  %s passes through a link\n"
                       "                 unable to process %s.\n",
                       shown_name(paths.fat_path.get()), shown_name(headers.member_name));
            fflush(streams.err);
            return 3;
        }
        if (made != 0) {
            err_printf("checkdir error:  can't create %s\n                 unable to process %s.\n",
                       shown_name(paths.fat_path.get()), shown_name(headers.member_name));
            fflush(streams.err);
            return 3;
        }
        paths.directory_created = 1;
    } else if (!status.is_directory) {
        err_printf("checkdir error:  %s exists but is not directory\n"
                   "                 unable to process %s.\n",
                   shown_name(paths.fat_path.get()), shown_name(headers.member_name));
        fflush(streams.err);
        return 3;
    } else if (too_long) {
        path_too_long_message();
        return 4;
    }
    if (known.size() == depth)
        known.push_back({paths.long_path.get(), paths.fat_path.get()});
    append(paths.long_path.get(), paths.long_end, "/", 1);
    append(paths.fat_path.get(), paths.fat_end, "/", 1);
    return 0;
}

static int append_name(const char *component)
{
    // The name goes in whole; mapname has refused a member whose path does
    // not fit, so this only guards the limit.
    const std::size_t start = paths.long_end;
    append(paths.long_path.get(), paths.long_end, component, std::strlen(component));
    if (paths.long_end > OUTPUT_PATH_LIMIT) {
        path_too_long_message();
        return 4;
    }
    const char *kept = paths.long_path.get() + start;
    append_to_fat(kept, headers.current_member->flags.volume_label || !short_names_only());
    return 0;
}

static int get_path(char *out)
{
    // The output path goes back into member_name, which holds 260
    // characters; a longer 8.3 path (it can grow by a character per
    // component) is refused rather than cut into another name.
    int result = 0;
    if (paths.fat_end >= MEMBER_NAME_SIZE) {
        path_too_long_message();
        result = 4;
    } else {
        std::memcpy(out, paths.fat_path.get(), paths.fat_end + 1);
    }
    // The 8.3 form can give two members one path; the driver refuses the
    // second when it is told which long path the member stood for.
    if (std::strcmp(paths.long_path.get(), paths.fat_path.get()) != 0)
        paths.short_form_of = paths.long_path.get();
    else
        paths.short_form_of.clear();
    release_paths();
    return result;
}

int checkdir(char *path, int mode)
{
    switch (mode) {
    case CHECKDIR_SET_ROOT:
        return set_root(path);
    case CHECKDIR_INIT_PATH:
        return init_path_for_member();
    case CHECKDIR_APPEND_DIR:
        return append_dir(path);
    case CHECKDIR_APPEND_NAME:
        return append_name(path);
    case CHECKDIR_GET_PATH:
        return get_path(path);
    case CHECKDIR_RELEASE_ROOT:
        forget_directories();
        paths.root_path.reset();
        paths.root_length = 0;
        platform_set_output_root(nullptr);
        return 0;
    default:
        return 99;
    }
}

// ---- mapname ----

// True when the component is two dots or holds two dots as an element
// between separators ('/' and '\' both count: a quoted '/' or a backslash
// can bring them into one component).
static bool has_parent_element(const char *component)
{
    const char *element = component;
    for (const char *c = component;; ++c) {
        if (*c == '/' || *c == '\\' || *c == '\0') {
            if (c - element == 2 && element[0] == '.' && element[1] == '.')
                return true;
            if (*c == '\0')
                return false;
            element = c + 1;
        }
    }
}

// A separator at the start of a component (a quoted '/', or a '\' where
// the system takes it as a separator) would make the path absolute when
// there is no root: such separators are dropped like empty components.
static const char *skip_leading_separators(const char *component)
{
    const bool backslash_separates = platform_has_drive_letters() != 0;
    while (*component == '/' || (backslash_separates && *component == '\\'))
        ++component;
    return component;
}

// An MS-DOS, NTFS or VFAT directory entry written without a trailing '/':
// the directory attribute and no data.
static bool is_dos_directory_entry()
{
    const MemberInfo &m = *headers.current_member;
    constexpr uint32_t ATTRIBUTE_DIRECTORY = 0x10;
    const bool dos_host = m.host_system == 0 || m.host_system == 11 || m.host_system == 14;
    return dos_host && !m.flags.volume_label && (m.file_attributes & ATTRIBUTE_DIRECTORY) != 0 &&
           archive.local.uncompressed_size == 0;
}

// The member's whole output path must fit: a path cut to fit could be that
// of another member (two long names that differ only at the end) or end
// inside a directory name, so such a member is refused, before anything is
// created.  A name already cut when it was read counts as too long.
static int refuse_unless_path_fits(const char *const *directories, std::size_t count,
                                   const char *file)
{
    std::size_t length = static_cast<std::size_t>(paths.root_length);
    for (std::size_t i = 0; i < count; ++i)
        if (directories[i][0] != '\0')
            length += std::strlen(directories[i]) + 1;
    // A directory path that is too long is refused by append_dir, with its
    // own message.
    if (length > static_cast<std::size_t>(paths.root_length) && length - 1 > DIRECTORY_PATH_LIMIT)
        return 0;
    length += std::strlen(file);
    if (length <= OUTPUT_PATH_LIMIT && !headers.name_truncated)
        return 0;
    std::string path(paths.root_length > 0 ? paths.root_path.get() : "");
    for (std::size_t i = 0; i < count; ++i)
        if (directories[i][0] != '\0')
            path.append(directories[i]).append("/");
    path.append(file);
    err_printf("checkdir error:  path too long: %s\n"
               "                 unable to process %s.\n",
               shown_name(path.c_str()), shown_name(headers.member_name));
    fflush(streams.err);
    release_paths();
    return 4;
}

static int conversion_failed()
{
    err_printf("mapname:  conversion of %s failed\n", shown_name(headers.member_name));
    release_paths();
    return 3;
}

int mapname()
{
    paths.short_form_of.clear();
    args.create_dirs_allowed = !options.freshen_only;
    paths.directory_created = 0;
    paths.member_name_length = static_cast<int>(std::strlen(headers.member_name));

    int result = checkdir(nullptr, CHECKDIR_INIT_PATH);
    // 1: the drive of a volume label member could not be told (the current
    // directory's path is too long).  The label is skipped like one that
    // is not applied; going on would write the member under its unmapped
    // name.
    if (result == 1)
        return MAPNAME_LABEL_SKIPPED;
    if (result != 0)
        return result;

    // A volume label has no directories: like junk_paths, only the part
    // after the last '/' is mapped (its path starts empty, so directories
    // would land in the current directory).
    const char *name = headers.member_name;
    if (options.junk_paths || headers.current_member->flags.volume_label) {
        const char *slash = std::strrchr(name, '/');
        if (slash != nullptr)
            name = slash + 1;
    }

    // First the whole name is cleaned and split, and every component
    // checked, so that a refused name creates nothing at all.  Each
    // character of the name becomes at most one character of the
    // components, each stored with its terminating zero.
    char components[2 * MEMBER_NAME_SIZE];
    std::size_t starts[MEMBER_NAME_SIZE];
    std::size_t count = 0; // directory components complete so far
    std::size_t n = 0;     // write position in components
    std::size_t current = 0;
    long semicolon = -1;
    int fat_volume = -1; // asked once, when a blank first needs it
    bool quote_next = false;
    const bool drive_letters = platform_has_drive_letters() != 0;
    for (const char *c = name; *c != '\0'; ++c) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (quote_next) {
            // Where ':' names a drive (or a file's stream) it becomes '_'
            // even when quoted: "C:" in front would leave the root.
            components[n++] = (*c == ':' && drive_letters) ? '_' : *c;
            quote_next = false;
            continue;
        }
        switch (ch) {
        case 0x16:
            quote_next = true;
            break;
        case '/':
            components[n++] = '\0';
            starts[count++] = current;
            current = n;
            semicolon = -1;
            break;
        case ':':
            components[n++] = '_';
            break;
        case ' ':
            if (!options.spaces_to_underscores && fat_volume < 0)
                fat_volume = platform_is_fat_volume(output_volume_path());
            components[n++] = (options.spaces_to_underscores || fat_volume == 1) ? '_' : ' ';
            break;
        case ';':
            semicolon = static_cast<long>(n);
            components[n++] = ';';
            break;
        default:
            // In a UTF-8 name a C1 control character (C2 80 to C2 9F) is
            // written as '_', as a C0 control byte is never written: the
            // name on disk holds no control character.
            if (headers.name_is_utf8 && ch == 0xC2 &&
                (static_cast<unsigned char>(c[1]) & 0xE0) == 0x80) {
                components[n++] = '_';
                ++c;
            } else if (std::isprint(ch) || (ch >= 0x80 && ch <= 0xFE))
                components[n++] = *c;
            break;
        }
    }
    components[n] = '\0';
    char *const file_component = components + current;

    // A version suffix (";" and digits only) is cut unless versions are kept.
    if (!options.keep_versions && semicolon >= 0) {
        bool digits = true;
        for (const char *d = components + semicolon + 1; *d != '\0'; ++d)
            if (!std::isdigit(static_cast<unsigned char>(*d)))
                digits = false;
        if (digits)
            components[semicolon] = '\0';
    }

    for (std::size_t i = 0; i < count; ++i)
        if (has_parent_element(components + starts[i]))
            return conversion_failed();
    const int length = paths.member_name_length;
    const bool slash_entry = length > 0 && headers.member_name[length - 1] == '/';
    const char *file = skip_leading_separators(file_component);
    if (!slash_entry && (file[0] == '\0' || has_parent_element(file)))
        return conversion_failed();
    const bool dos_directory = !slash_entry && is_dos_directory_entry();
    const bool directory_entry = slash_entry || dos_directory;

    const char *directories[MEMBER_NAME_SIZE];
    for (std::size_t i = 0; i < count; ++i)
        directories[i] = skip_leading_separators(components + starts[i]);

    // On Windows every component is written as it is to stand there, so
    // that the system neither drops its last dots and blanks (PHONEBK.
    // would replace PHONEBK) nor opens a device for it.  A component grows
    // by one character at most.
    char mapped[2 * MEMBER_NAME_SIZE + MEMBER_NAME_SIZE + 2];
    if (platform_has_windows_names() != 0 && !headers.current_member->flags.volume_label) {
        char *next = mapped;
        for (std::size_t i = 0; i < count; ++i) {
            map_windows_component(directories[i], next);
            directories[i] = next;
            next += std::strlen(next) + 1;
        }
        map_windows_component(file, next);
        file = next;
    }
    if (!directory_entry && !headers.current_member->flags.volume_label) {
        result = refuse_unless_path_fits(directories, count, file);
        if (result != 0)
            return result;
    }

    for (std::size_t i = 0; i < count; ++i) {
        char *dir = const_cast<char *>(directories[i]);
        if (dir[0] == '\0')
            continue; // from a leading '/' or "//"
        result = checkdir(dir, CHECKDIR_APPEND_DIR);
        if (result > 1) {
            release_paths();
            return result;
        }
    }
    if (dos_directory && !options.junk_paths) {
        // Its last component is a directory too (with junk_paths, like a
        // directory entry with '/', it maps to the root itself).
        result = checkdir(const_cast<char *>(file), CHECKDIR_APPEND_DIR);
        if (result > 1) {
            release_paths();
            return result;
        }
    }

    if (directory_entry) {
        // A directory entry: its directories exist now; nothing to write.
        result = checkdir(headers.member_name, CHECKDIR_GET_PATH);
        if (result != 0)
            return result;
        if (paths.directory_created && options.quiet_level == 0) {
            out_printf("   creating: %-22s\n", shown_name(headers.member_name));
            return MAPNAME_DIRECTORY_CREATED;
        }
        return 2;
    }

    result = checkdir(const_cast<char *>(file), CHECKDIR_APPEND_NAME);
    if (result != 0) {
        release_paths();
        return result;
    }
    result = checkdir(headers.member_name, CHECKDIR_GET_PATH);
    if (result != 0)
        return result;

    if (headers.current_member->flags.volume_label) {
        char drive[3] = {static_cast<char>('a' + paths.label_drive - 1), ':', '\0'};
        if (options.quiet_level == 0)
            out_printf("labelling %s %-22s\n", drive, shown_name(headers.member_name));
        if (platform_set_volume_label(drive, headers.member_name) != 0) {
            err_printf("mapname:  error setting volume label\n");
            return 3;
        }
        return 2;
    }
    return 0;
}
