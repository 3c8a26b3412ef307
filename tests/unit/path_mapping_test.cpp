// Path mapping: 8.3 forms, and mapname/checkdir against a real directory
// tree below a temporary extraction root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine.h"
#include "extract/path_mapping.h"
#include "headers.h"
#include "temp_tree.h"

namespace
{

// Returns what the mapping appends for one component. The length comes from the returned end
// pointer, so the result does not depend on a terminating zero.
std::string fat_form(const char *component)
{
    char out[64];
    out[0] = 'X'; // the prefix stands for what fat_path already holds
    char *end = map_component_to_fat(component, out + 1);
    return std::string(out + 1, end);
}

TEST(MapComponentToFat, GivesTheEightThreeForms)
{
    // The last dot separates the extension and earlier dots become underscores, so "a.b.c" gives
    // "a_b.c". Without a dot, the last underscore takes that role if the name is longer than eight
    // characters: "very_long_name" splits into "very_long" and "name", cut to "very_lon.nam".
    // "ab_c" fits and stays as it is.
    const struct {
        const char *component;
        const char *fat;
    } cases[] = {
        {"verylongname.text", "verylong.tex"},
        {"readme.markdown", "readme.mar"},
        {"a.b.c", "a_b.c"},
        {"very_long_name", "very_lon.nam"},
        {"abcdefghij", "abcdefgh"},
        {"ab_c", "ab_c"},
        {".profile.old", "_profile.old"},
        {".a", "_.a"},
        {"[x].txt", "_x_.txt"},
        {"..", ".."},
        {".", ""},
        {"Program_Files", "Program.Fil"},
        {"Read_Me.Markdown", "Read_Me.Mar"},
        {"short.c", "short.c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fat_form(c.component), c.fat) << c.component;
}

TEST(WindowsNames, DeviceNamesWithOrWithoutAnExtension)
{
    // The part before the first dot decides, with trailing spaces ignored, so "lpt2.tar.gz" and
    // "NUL .txt" are devices. COM and LPT need exactly one digit, which may be a superscript 1, 2
    // or 3 as one Latin-1 byte or as UTF-8. The byte B4 is no such digit, so that name is
    // ordinary.
    const struct {
        const char *component;
        bool device;
    } cases[] = {
        {"NUL", true},         {"nul.zip", true},      {"AUX", true},       {"prn", true},
        {"CON", true},         {"COM1", true},         {"com0", true},      {"LPT9", true},
        {"lpt2.tar.gz", true}, {"NUL .txt", true},     {"NUL ", true},      {"CONIN$", true},
        {"conout$.log", true}, {"COM\xB9", true},      {"LPT\xB2.x", true}, {"COM\xC2\xB3", true},
        {"NULL", false},       {"COM", false},         {"COM10", false},    {"LPT", false},
        {"xNUL", false},       {"NUL_", false},        {"CONIN", false},    {"COMA", false},
        {"COM\xB4", false},    {"COM\xC2\xB4", false}, {"", false},         {".NUL", false},
        {"_nul.zip", false},   {"AUX1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(is_device_name(c.component), c.device) << c.component;
}

TEST(WindowsNames, ComponentsAsTheyStandOnWindows)
{
    // Windows drops dots and spaces at the end of a name, so each becomes an underscore and
    // "PHONEBK .." ends in three. The components "." and ".." are left alone. A device name gets
    // an underscore in front, and both rules can apply: "COM1 " gives "_COM1_".
    const struct {
        const char *component;
        const char *mapped;
    } cases[] = {
        {"PHONEBK.", "PHONEBK_"},
        {"PHONEBK ..", "PHONEBK___"},
        {"STANDARD.VOK ", "STANDARD.VOK_"},
        {"a.txt", "a.txt"},
        {"a b", "a b"},
        {"...", "___"},
        {".", "."},
        {"..", ".."},
        {"NUL", "_NUL"},
        {"nul.zip", "_nul.zip"},
        {"NUL.", "_NUL_"},
        {"COM1 ", "_COM1_"},
        {".profile", ".profile"},
        {"", ""},
    };
    for (const auto &c : cases) {
        char out[64];
        map_windows_component(c.component, out);
        EXPECT_STREQ(out, c.mapped) << c.component;
    }
}

bool exists(const std::string &path)
{
    return path_exists(path);
}

class MapName : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        top = make_temp_dir("kex-map-");
        ASSERT_FALSE(top.empty());
        // The root lies one level below the temporary directory, so a file that escaped by one
        // level would still land inside top, where it can be detected and removed.
        root = top + "/root";
        saved_options = options;
        options = EngineOptions{};
        member = MemberInfo{};
        headers.current_member = &member;
        out = std::tmpfile();
        err = std::tmpfile();
        saved_streams = streams;
        streams.out = out;
        streams.err = err;
        // Must be set before the root is, because the root directory does not exist yet and
        // checkdir has to create it.
        args.create_dirs_allowed = 1;
        // checkdir takes a writable string, so it gets a copy and root keeps its value for the
        // comparisons.
        std::string r = root;
        ASSERT_EQ(checkdir(&r[0], CHECKDIR_SET_ROOT), 0);
    }
    void TearDown() override
    {
        checkdir(nullptr, CHECKDIR_RELEASE_ROOT);
        // The global streams are restored before the temporary files are closed, so they do not
        // refer to a closed file.
        streams = saved_streams;
        std::fclose(out);
        std::fclose(err);
        options = saved_options;
        remove_tree(top);
    }
    // mapname takes its input from headers.member_name and leaves the mapped path in the same
    // buffer, so the name has to be copied in again before each call.
    int map(const std::string &name)
    {
        std::snprintf(headers.member_name, sizeof headers.member_name, "%s", name.c_str());
        return mapname();
    }
    // Returns everything written to the stream since SetUp, not just what is new since the last
    // call. Reading to the end leaves the position there, so later messages are appended.
    static std::string text(FILE *f)
    {
        std::fflush(f);
        std::rewind(f);
        std::string s;
        int c;
        while ((c = std::fgetc(f)) != EOF)
            s += static_cast<char>(c);
        return s;
    }
    std::string top, root;
    EngineOptions saved_options;
    EngineStreams saved_streams;
    MemberInfo member;
    FILE *out = nullptr;
    FILE *err = nullptr;
};

TEST_F(MapName, BuildsPathsBelowTheRootAndCreatesDirectories)
{
    // A version suffix is cut only if nothing but digits follows the semicolon, so "file.txt;"
    // loses it and "a;b" does not. Leading and doubled slashes vanish. Control characters are
    // dropped too, and "\x16/abs" shows that a slash left in front by this is also treated as
    // leading.
    const struct {
        const char *name;
        int junk, versions;
        int result;
        const char *path; // below the root
    } cases[] = {
        {"docs/readme.txt", 0, 0, 0, "docs/readme.txt"},
        {"a/b/c.txt", 1, 0, 0, "c.txt"},
        {"file.txt;3", 0, 0, 0, "file.txt"},
        {"file.txt;3", 0, 1, 0, "file.txt;3"},
        {"file.txt;", 0, 0, 0, "file.txt"},
        {"a;b", 0, 0, 0, "a;b"},
        {"c:x", 0, 0, 0, "c_x"},
        {"/etc/x", 0, 0, 0, "etc/x"},
        {"//x", 0, 0, 0, "x"},
        {"a//b", 0, 0, 0, "a/b"},
        {"tab\there", 0, 0, 0, "tabhere"},
        {"q\x16/x", 0, 0, 0, "q/x"},
        {"\x16/abs", 0, 0, 0, "abs"},
    };
    for (const auto &c : cases) {
        options.junk_paths = c.junk;
        options.keep_versions = c.versions;
        EXPECT_EQ(map(c.name), c.result) << c.name;
        EXPECT_EQ(std::string(headers.member_name), root + "/" + c.path) << c.name;
    }
    EXPECT_TRUE(exists(root + "/docs"));
    EXPECT_TRUE(exists(root + "/etc"));
    EXPECT_FALSE(exists(root + "/b")); // -j made no directories
}

TEST_F(MapName, MembersInTheSameDirectoriesFindThemWithinOneRunOnly)
{
    // A run looks up the directories of a member's path once and reuses
    // them for the next member in the same directories; a new run looks
    // again, so a directory removed in between is created again.
    const struct {
        // The order matters: the path returns to a/b after a/c, goes deeper and then back up to a.
        // "e/b" ends in the same component as "a/b", so a lookup that compared the last component
        // alone would wrongly take it as found.
        const char *name;
        const char *made; // a directory that must exist afterwards
    } cases[] = {
        {"a/b/x.txt", "a/b"},     {"a/b/y.txt", "a/b"}, {"a/c/z.txt", "a/c"}, {"a/b/w.txt", "a/b"},
        {"a/b/d/v.txt", "a/b/d"}, {"a/v.txt", "a"},     {"e/b/x.txt", "e/b"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(map(c.name), 0) << c.name;
        EXPECT_EQ(std::string(headers.member_name), root + "/" + c.name);
        EXPECT_TRUE(exists(root + "/" + c.made)) << c.name;
    }
    // Releasing and setting the root again starts a new run. Without this, the remembered e/b
    // would be reused although the directory is gone.
    checkdir(nullptr, CHECKDIR_RELEASE_ROOT);
    remove_tree(root + "/e");
    std::string r = root;
    ASSERT_EQ(checkdir(&r[0], CHECKDIR_SET_ROOT), 0);
    EXPECT_EQ(map("e/b/y.txt"), 0);
    EXPECT_TRUE(exists(root + "/e/b"));
    EXPECT_EQ(text(err), "");
}

TEST_F(MapName, RefusesNamesThatWouldLeaveTheRoot)
{
    // Backslashes count as separators here, and a ".." is refused even where the path would stay
    // in the root, as in "a/..". The last name turns into "a/../../x" once its control characters
    // are dropped, so the check has to hold for the name after dropping them. The name made of
    // control characters alone would end up empty.
    const char *names[] = {"../../x", "a/../../x",   "..\\x",        "a/..",
                           "..",      "x/..\\..\\y", "\x01\x02\x7f", "a/\x16..\x16/\x16../x"};
    for (const char *name : names) {
        EXPECT_EQ(map(name), 3) << name;
    }
    EXPECT_FALSE(exists(root + "/a")); // refused before anything was created
    // The messages show the name as stored in the archive, with control characters in caret form,
    // so that they do not reach the terminal.
    EXPECT_EQ(text(err), "mapname:  conversion of ../../x failed\n"
                         "mapname:  conversion of a/../../x failed\n"
                         "mapname:  conversion of ..\\x failed\n"
                         "mapname:  conversion of a/.. failed\n"
                         "mapname:  conversion of .. failed\n"
                         "mapname:  conversion of x/..\\..\\y failed\n"
                         "mapname:  conversion of ^A^B^? failed\n"
                         "mapname:  conversion of a/^V..^V/^V../x failed\n");
    // This is where "a/../../x" and "..\\x" would have put their file.
    EXPECT_FALSE(exists(top + "/x"));
}

TEST_F(MapName, DirectoryEntriesCreateAndAnnounce)
{
    EXPECT_EQ(map("docs/"), MAPNAME_DIRECTORY_CREATED);
    EXPECT_EQ(text(out), "   creating: " + root + "/docs/\n");
    EXPECT_EQ(map("docs/"), 2); // exists already: nothing announced
    // With quiet output the directory is still created but not announced, and the result is then
    // 2, the same as for an existing one. The result therefore does not tell whether a directory
    // was made.
    options.quiet_level = 1;
    EXPECT_EQ(map("more/"), 2);
    EXPECT_TRUE(exists(root + "/more"));
    options.junk_paths = 1;
    EXPECT_EQ(map("other/"), 2);
    EXPECT_FALSE(exists(root + "/other"));
}

TEST_F(MapName, FreshenCreatesNoDirectory)
{
    // Freshening replaces only files that exist already. In a missing directory there can be none,
    // so the member is skipped with 2 and no directory is made for it.
    options.freshen_only = 1;
    EXPECT_EQ(map("new/file.txt"), 2);
    EXPECT_FALSE(exists(root + "/new"));
}

TEST_F(MapName, AFileInTheWayIsAnError)
{
    FILE *f = std::fopen((root + "/plain").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // The component "plain" is needed as a directory but is a regular file. The message names both
    // this path and the member that could not be processed.
    EXPECT_EQ(map("plain/x.txt"), 3);
    EXPECT_EQ(text(err), "checkdir error:  " + root +
                             "/plain exists but is not directory\n"
                             "                 unable to process plain/x.txt.\n");
}

TEST_F(MapName, EnforcesThePathLimits)
{
    // A directory path of 259 characters is too long, created or not.
    std::string dir(259 - root.size() - 1, 'd');
    EXPECT_EQ(map(dir + "/x"), 4);
    EXPECT_EQ(text(err), "checkdir error:  path too long: " + root + "/" + dir + "\n");
    EXPECT_FALSE(exists(root + "/" + dir));

    // A file name that passes 260 characters is refused whole: a cut name
    // could be another member's.  Nothing is created for it.
    std::string name(260 - root.size() + 5, 'n');
    EXPECT_EQ(map("sub/" + name), 4);
    const std::string refusal = "checkdir error:  path too long: " + root + "/sub/" + name +
                                "\n                 unable to process sub/" + name + ".\n";
    // The stream still holds the message about the long directory from above, so only the end of
    // the text is compared with the refusal.
    const std::string all = text(err); // the directory's message comes first
    EXPECT_TRUE(all.size() > refusal.size() &&
                all.compare(all.size() - refusal.size(), refusal.size(), refusal) == 0)
        << all;
    EXPECT_FALSE(exists(root + "/sub"));
}

TEST_F(MapName, EightThreeFormsOnlyOnVolumesWithoutLongNames)
{
    // This volume keeps long names: they stay as they are.
    EXPECT_EQ(map("Program Files/verylongname.text"), 0);
    EXPECT_EQ(std::string(headers.member_name), root + "/Program Files/verylongname.text");
    EXPECT_EQ(paths.short_form_of, "");

    // As on a volume without long names (the answer the root's volume
    // would give, asked once per root): the 8.3 form, and the long path it
    // stands for, by which the driver refuses a second member of that form.
    paths.short_names_only = 1;
    EXPECT_EQ(map("verylongname.text"), 0);
    EXPECT_EQ(std::string(headers.member_name), root + "/verylong.tex");
    EXPECT_EQ(paths.short_form_of, root + "/verylongname.text");
    // A name that already fits the 8.3 form stands for no other, so short_form_of must be emptied
    // again and not keep the long path of the previous member.
    EXPECT_EQ(map("short.c"), 0);
    EXPECT_EQ(std::string(headers.member_name), root + "/short.c");
    EXPECT_EQ(paths.short_form_of, "");
}

TEST_F(MapName, VolumeLabelsNeedADriveLetter)
{
    member.flags.volume_label = true;
    options.volume_label_level = 2;
#ifdef _WIN32
    // The root's drive letter names the drive, a fixed disk, which level 1
    // leaves alone.  (Level 2 would label it: the Windows suite's own tests
    // do that on drives of its Wine prefix.)
    options.volume_label_level = 1;
    EXPECT_EQ(map("DISKLABEL01"), MAPNAME_LABEL_SKIPPED);
#else
    // The root has no drive letter here, so the label is skipped even at level 2.
    EXPECT_EQ(map("DISKLABEL01"), MAPNAME_LABEL_SKIPPED);
#endif
    // Level 0 means that labels were not asked for, so the entry is skipped whatever the root is.
    options.volume_label_level = 0;
    EXPECT_EQ(map("DISKLABEL01"), MAPNAME_LABEL_SKIPPED);
}

TEST(CheckDir, SetRootCreatesOnlyTheLastDirectory)
{
    std::string top = make_temp_dir("kex-root-");
    ASSERT_FALSE(top.empty());
    EngineStreams saved = streams;
    // Collects the messages of the failing calls below, which are expected and would otherwise
    // appear in the test output.
    streams.err = std::tmpfile();
    args.create_dirs_allowed = 1;

    std::string out = top + "/out/";
    EXPECT_EQ(checkdir(&out[0], CHECKDIR_SET_ROOT), 0);
    // A slash at the end of the given root is kept and not doubled.
    EXPECT_EQ(std::string(paths.root_path.get()), top + "/out/");
    EXPECT_TRUE(exists(top + "/out"));

    std::string deep = top + "/a/b";
    // The parent directory a is missing, and only the last component may be created, so this fails
    // with 3. The root length of 0 shows that the earlier root is not kept after a failure.
    EXPECT_EQ(checkdir(&deep[0], CHECKDIR_SET_ROOT), 3);
    EXPECT_EQ(paths.root_length, 0);

    args.create_dirs_allowed = 0;
    std::string missing = top + "/missing";
    // When creation is not allowed, a missing root gives 2 and leaves the disk unchanged, which
    // sets it apart from the failure above.
    EXPECT_EQ(checkdir(&missing[0], CHECKDIR_SET_ROOT), 2);
    EXPECT_FALSE(exists(missing));
    // A function code that checkdir does not know returns 99.
    EXPECT_EQ(checkdir(nullptr, 6), 99);

    checkdir(nullptr, CHECKDIR_RELEASE_ROOT);
    std::fclose(streams.err);
    streams = saved;
    remove_tree(top);
}

} // namespace
