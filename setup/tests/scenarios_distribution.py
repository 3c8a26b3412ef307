"""The Linux side of the whole-install scenarios on the built distribution.

prepare copies the distribution the Windows build assembled (build-win/dist,
or the folder VOK_DIST_DIR names) into the scenario's distribution
directory, extracts its SETUP.FIL with Python's zipfile into WORK/expected
for the driver's own comparison, and writes the files a user changes
(dist/user/) and the profile that names an earlier installation.

check reads the result back from the Wine prefix: the installed tree
(every file, byte for byte), the registry files Wine wrote
(system.reg, user.reg) and the links of the Start-menu group (the shell link
format read here), and compares them with what the distribution holds.
None of it uses the setup's own code: the expectations come from SETUP.FIL,
the distribution directory and the product's fixed rules (which members
extraction keeps, what the uninstall leaves, what is carried over).
"""
import os
import re
import shutil
import struct
import zipfile

from scenario_checks import Checker

HERE = os.path.dirname(os.path.abspath(__file__))

RUNTIME_FILES = ["VOLTIMAR.DLL", "PAVXOS2.DLL", "PAVXWIN.DLL", "Develop.txt", "Versions.txt",
                 "Problems.txt", "Register.txt", "Features.txt", "Readme.txt", "SETUP.EXE"]
# The user configuration files: an existing one is never overwritten by
# extraction (a member whose path ends with the name), and the uninstall
# leaves them.
PRESERVED = ["PHONEBK", "FAXCALL.VRX", "MINIHOST.VRX", "VOKEVENT.VRX", "VOKXFER.VRX",
             "STANDARD.VOK", "STANDARD.FEE", "STANDARD.VKY", "STANDARD.VPA", "STANDARD.VPH",
             "STANDARD.VTB", "STANDARD.VTR"]
MAKER_ADDRESS = "http://www.norvik.example/"
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\VOK4"
REXX_KEY = r"Software\Enterprise Alternatives\REXX\ExecOptions"
SHELL_FOLDERS = r"Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
# Link file -> (target below the installation directory, working directory
# below it), and the one Internet shortcut.
LINKS = {
    "VOK.LNK": ("Vok.exe", ""),
    "Readme.LNK": ("Readme.txt", ""),
    "Order VOK.LNK": ("order\\Order.exe", "order"),
    "Feature List.LNK": ("Features.txt", ""),
    "Known Problems.LNK": ("Problems.txt", ""),
    "Order Info.LNK": ("Register.txt", ""),
    "Developers Readme.LNK": ("Develop.txt", ""),
    "Version History.LNK": ("Versions.txt", ""),
    "VOK Online Help.LNK": ("vok.hlp", ""),
}
URL_LINK = "VOK Homepage.URL"

# The directories of scenario_distribution.cpp (Windows ANSI, code page 1252).
TYPED_DIR = "C:\\Mes Programmes\\VOK T\xe9l\xe9com f\xfcr alle"
OLD_HOME = "C:\\OldVok"
NEW_HOME = "C:\\Norvik\\VOK 4"
# What the user writes over the installed files (or adds).
USER_CHANGED = ["PHONEBK", "STANDARD.VOK", "STANDARD.VTR", "OPTIONS/MODEM.OPT",
                "SCRIPT/LOGIN.VRX", "OPTIONS/MINE.OPT"]


def user_content(name):
    return ("; %s as the user changed it\r\nuser=yes\r\n" % name).encode()


# --- Helpers ---------------------------------------------------------------

def distribution_dir(work):
    """The built distribution: VOK_DIST_DIR, or build-win/dist of the tree
    whose build-win/setup/gui/SCENARIO is WORK."""
    dist = os.environ.get("VOK_DIST_DIR") or os.path.join(work, "..", "..", "..", "dist")
    dist = os.path.normpath(dist)
    if not os.path.isfile(os.path.join(dist, "SETUP.FIL")):
        raise SystemExit("no built distribution in %s (build the target dist)" % dist)
    return dist


def read(path):
    with open(path, "rb") as f:
        return f.read()


def linux_path(work, windows_path):
    """The file of the prefix that a C: path names."""
    assert windows_path[:3].upper() == "C:\\", windows_path
    parts = [p for p in windows_path[3:].split("\\") if p]
    return os.path.join(work, "prefix", "drive_c", *parts)


def archive_members(dist):
    """SETUP.FIL's files: name -> bytes (folder entries left out)."""
    with zipfile.ZipFile(os.path.join(dist, "SETUP.FIL")) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist()
                if not info.filename.endswith("/")}


def distribution_tree(work):
    """What an installation into an empty directory holds: relative path
    ('/' between parts) -> bytes."""
    dist = os.path.join(work, "dist")
    tree = archive_members(dist)
    for name in RUNTIME_FILES:
        path = os.path.join(dist, name)
        if os.path.isfile(path):
            tree[name] = read(path)
    return tree


def installed_tree(base):
    tree = {}
    for root, _, files in os.walk(base):
        for name in files:
            path = os.path.join(root, name)
            tree[os.path.relpath(path, base).replace(os.sep, "/")] = read(path)
    return tree


def is_preserved(name):
    return any(name.lower().endswith(p.lower()) for p in PRESERVED)


def compare_tree(check, base, expected, what):
    found = installed_tree(base) if os.path.isdir(base) else {}
    missing = sorted(set(expected) - set(found))
    extra = sorted(set(found) - set(expected))
    differ = sorted(n for n in set(expected) & set(found) if expected[n] != found[n])
    check(not missing and not extra and not differ,
          "%s: %d files, byte for byte%s%s%s" % (
              what, len(expected), "; missing %s" % missing[:6] if missing else "",
              "; not expected %s" % extra[:6] if extra else "",
              "; differing %s" % differ[:6] if differ else ""))


# --- Registry files ----------------------------------------------------------

def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        nxt = text[i + 1]
        if nxt == "x":
            digits = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:]).group(0)
            out.append(chr(int(digits, 16)))
            i += 2 + len(digits)
        else:
            out.append({"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(nxt, nxt))
            i += 2
    return "".join(out)


def registry_key(work, hive, key):
    """The values of one key in Wine's registry file HIVE (system.reg or
    user.reg): name -> text for strings, int for dwords; None without the
    key."""
    with open(os.path.join(work, "prefix", hive), encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    header = "[" + key.replace("\\", "\\\\").lower() + "]"
    values, inside = None, False
    for line in lines:
        if line.startswith("["):
            inside = line.split("]")[0].lower() + "]" == header
            if inside:
                values = {}
            continue
        if not inside or not line.startswith('"'):
            continue
        match = re.match(r'"((?:[^"\\]|\\.)*)"=(.*)$', line)
        if not match:
            continue
        name, data = unescape(match.group(1)), match.group(2)
        if data.startswith('"'):
            values[name] = unescape(data[1:-1])
        elif data.startswith("dword:"):
            values[name] = int(data[6:], 16)
        else:
            values[name] = data
    return values


def group_folder(work):
    folders = registry_key(work, "user.reg", SHELL_FOLDERS) or {}
    programs = folders.get("Programs", "")
    return programs.rstrip("\\") + "\\VOK Terminal"


def default_dir(work):
    values = registry_key(work, "system.reg", r"Software\Microsoft\Windows\CurrentVersion")
    return values["ProgramFilesDir"].rstrip("\\") + "\\Vok"


def check_registry(check, work, install_dir):
    group = group_folder(work)
    expected = {
        "DisplayName": "VOK/Pro 4.05",
        "DisplayVersion": "4.05",
        "Publisher": "Norvik Innovative Software",
        "URLInfoAbout": MAKER_ADDRESS,
        "Version": "4.05",
        "UninstallString": '"%s\\setup.exe" -remove' % install_dir.rstrip("\\"),
        "UninstallPath": install_dir,
        "UninstallStartmenu": group,
        # The command of unattended removal, for the software list and
        # deployment tools.
        "QuietUninstallString": '"%s\\setup.exe" -remove /S' % install_dir.rstrip("\\"),
        # What the system's software list shows and deployment tools read:
        # the size is that of everything installed, in KiB rounded up.
        "InstallLocation": install_dir,
        "DisplayIcon": "%s\\Vok.exe" % install_dir.rstrip("\\"),
        "EstimatedSize": (sum(map(len, distribution_tree(work).values())) + 1023) // 1024,
        "NoModify": 1,
        "NoRepair": 1,
    }
    found = registry_key(work, "system.reg", UNINSTALL_KEY)
    check(found == expected, "the uninstall entry HKLM\\%s holds %s (found %s)" % (
        UNINSTALL_KEY, expected, found))
    rexx = registry_key(work, "user.reg", REXX_KEY) or {}
    check(rexx.get("GlobalSCBs") == 0, "HKCU\\%s GlobalSCBs is the dword 0 (%r)" % (
        REXX_KEY, rexx.get("GlobalSCBs")))


# --- Links -------------------------------------------------------------------

def parse_link(data):
    """The target path and the working directory of a shell link file."""
    if len(data) < 76 or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        raise ValueError("not a shell link")
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & 0x01:  # an item id list
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & 0x02:  # link info with the local path
        size, header, info_flags, _, local = struct.unpack_from("<IIIII", data, at)
        if info_flags & 1:
            if header >= 0x24:
                local_w = struct.unpack_from("<I", data, at + 28)[0]
                end = data.index(b"\0\0", at + local_w)
                while (end - at - local_w) % 2:
                    end = data.index(b"\0\0", end + 1)
                target = data[at + local_w:end].decode("utf-16-le")
            else:
                end = data.index(b"\0", at + local)
                target = data[at + local:end].decode("cp1252")
        at += size
    unicode = bool(flags & 0x80)
    strings = {}
    for bit, name in ((0x04, "name"), (0x08, "relative"), (0x10, "directory"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            at += 2
            if unicode:
                strings[name] = data[at:at + 2 * count].decode("utf-16-le").rstrip("\0")
                at += 2 * count
            else:
                strings[name] = data[at:at + count].decode("cp1252").rstrip("\0")
                at += count
    return target, strings.get("directory", ""), strings


def check_links(check, work, install_dir):
    group = group_folder(work)
    base = linux_path(work, group)
    found = sorted(os.listdir(base)) if os.path.isdir(base) else []
    check(found == sorted(list(LINKS) + [URL_LINK]),
          "the group %s holds the ten links (%s)" % (group, found))
    dir_ = install_dir.rstrip("\\")
    tree = installed_tree(linux_path(work, install_dir))
    for name, (target, directory) in LINKS.items():
        path = os.path.join(base, name)
        if not os.path.isfile(path):
            continue
        try:
            got_target, got_directory, _ = parse_link(read(path))
        except (ValueError, struct.error) as error:
            check(False, "link %s can be read (%s)" % (name, error))
            continue
        want_target = dir_ + "\\" + target
        want_directory = dir_ + ("\\" + directory if directory else "")
        check(got_target is not None and got_target.lower() == want_target.lower()
              and got_directory.lower().rstrip("\\") == want_directory.lower(),
              "link %s points at %s in %s (found %s in %s)" % (
                  name, want_target, want_directory, got_target, got_directory))
        check(target.replace("\\", "/") in tree,
              "link %s: its target %s is an installed file of the distribution" % (name, target))
    url = os.path.join(base, URL_LINK)
    text = read(url).decode("latin-1") if os.path.isfile(url) else ""
    check("URL=%s" % MAKER_ADDRESS in text.splitlines(),
          "%s holds URL=%s (%r)" % (URL_LINK, MAKER_ADDRESS, text))


def check_installation(check, work, install_dir, expected, what):
    compare_tree(check, linux_path(work, install_dir), expected, what)
    check_registry(check, work, install_dir)
    check_links(check, work, install_dir)


def openings(work):
    path = os.path.join(work, "prefix", "drive_c", "vok_test_tools", "opened.txt")
    if not os.path.isfile(path):
        return []
    return [line.split("\t")[0] for line in read(path).decode("latin-1").split("\r\n") if line]


# --- prepare -------------------------------------------------------------------

def prepare(work):
    dist = distribution_dir(work)
    target = os.path.join(work, "dist")
    for name in sorted(os.listdir(dist)):
        if name != "SETUP.EXE" and os.path.isfile(os.path.join(dist, name)):
            shutil.copyfile(os.path.join(dist, name), os.path.join(target, name))
    if read(os.path.join(dist, "SETUP.EXE")) != read(os.path.join(target, "SETUP.EXE")):
        raise SystemExit("the distribution's SETUP.EXE is not the one under test")
    expected = os.path.join(work, "expected")
    shutil.rmtree(expected, ignore_errors=True)
    with zipfile.ZipFile(os.path.join(target, "SETUP.FIL")) as archive:
        archive.extractall(expected)
    for name in USER_CHANGED:
        path = os.path.join(target, "user", *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(user_content(name))
    with open(os.path.join(target, "profile.ini"), "wb") as f:
        f.write(b"[Telmarin ]\r\nHomePath=" + OLD_HOME.encode("cp1252") + b"\r\n")


# --- check ---------------------------------------------------------------------

def check_removed(check, work, install_dir):
    """What the uninstall leaves of an installation of the distribution."""
    base = linux_path(work, install_dir)
    # The uninstall leaves the configuration files and every subfolder but
    # order; the running SETUP.EXE may stay where the system refuses to
    # delete it.
    expected = {name: data for name, data in distribution_tree(work).items()
                if ("/" not in name and name in PRESERVED)
                or ("/" in name and not name.startswith("order/"))}
    found = installed_tree(base)
    if "SETUP.EXE" in found:
        expected["SETUP.EXE"] = read(os.path.join(work, "dist", "SETUP.EXE"))
    compare_tree(check, base, expected, "after the uninstall %s keeps" % install_dir)
    check(not os.path.exists(os.path.join(base, "order")), "the folder order is removed")
    check(registry_key(work, "system.reg", UNINSTALL_KEY) is None,
          "the uninstall entry is deleted")
    check(not os.path.exists(linux_path(work, group_folder(work))),
          "the Start-menu group is removed")


def check_main_job(work):
    check = Checker("main_job")
    check_removed(check, work, default_dir(work))
    check(openings(work) == [group_folder(work)],
          "the only thing the shell opened is the group, on Done (%s)" % openings(work))
    return check.result()


def check_typed(work):
    check = Checker("dist_typed_dir")
    check_installation(check, work, TYPED_DIR, distribution_tree(work),
                       "%s holds the distribution" % TYPED_DIR)
    return check.result()


def check_reinstall(work):
    check = Checker("dist_reinstall")
    install_dir = default_dir(work)
    expected = distribution_tree(work)
    for name in USER_CHANGED:
        # Changed configuration files stay; other changed members come back
        # from the archive; files of the user's own stay.
        if is_preserved(name) or name not in expected:
            expected[name] = user_content(name)
    check_installation(check, work, install_dir, expected,
                       "the reinstall into %s keeps the user's configuration" % install_dir)
    return check.result()


def check_profile(work):
    check = Checker("dist_profile_home")
    old = distribution_tree(work)
    for name in USER_CHANGED:
        old[name] = user_content(name)
    compare_tree(check, linux_path(work, OLD_HOME), old,
                 "the earlier installation %s is left as the user changed it" % OLD_HOME)
    new = distribution_tree(work)
    for name, data in old.items():
        if name.startswith(("OPTIONS/", "SCRIPT/")) or name == "PHONEBK":
            new[name] = data
    check_installation(check, work, NEW_HOME, new,
                       "%s holds the distribution with the configuration of %s" % (
                           NEW_HOME, OLD_HOME))
    return check.result()


# --- The unattended mode on the built distribution ------------------------------

def silent_case(case):
    """setup.silent.built_distribution (silent_test.py's Case): SETUP.EXE /S
    installs the built distribution on the default directory as the
    assistant does, -remove /S removes it by the uninstall's rules, and a
    second -remove /S finds nothing (status 4)."""
    dist = distribution_dir(case.work)
    for name in sorted(os.listdir(dist)):
        if name != "SETUP.EXE" and os.path.isfile(os.path.join(dist, name)):
            shutil.copyfile(os.path.join(dist, name), os.path.join(case.dist, name))
    status = case.run("/S")
    case.check(status == 0, "SETUP.EXE /S gives status 0 (got %s)" % status)
    install_dir = default_dir(case.work)
    check_installation(case.check, case.work, install_dir, distribution_tree(case.work),
                       "the silent install into %s holds the distribution" % install_dir)
    status = case.run("-remove", "/S")
    case.check(status == 0, "SETUP.EXE -remove /S gives status 0 (got %s)" % status)
    check_removed(case.check, case.work, install_dir)
    status = case.run("-remove", "/S")
    case.check(status == 4, "a second -remove /S finds nothing: status 4 (got %s)" % status)


# --- The benchmark's distribution ------------------------------------------------

def prepare_bench(work):
    source = os.environ.get("VOK_BENCH_DIST")
    if not source or not os.path.isdir(source):
        raise SystemExit("install_bench: VOK_BENCH_DIST names no folder")
    for name in os.listdir(source):
        if name != "SETUP.EXE":
            shutil.copyfile(os.path.join(source, name), os.path.join(work, "dist", name))


# main_job_by_hand is scripts/run.sh on the user's display: a person clicks,
# so nothing is checked afterwards.
SCENARIOS = ["main_job", "main_job_by_hand", "dist_typed_dir", "dist_reinstall",
             "dist_profile_home"]
PREPARE = {name: prepare for name in SCENARIOS}
PREPARE["install_bench"] = prepare_bench
CHECK = {
    "main_job": check_main_job,
    "dist_typed_dir": check_typed,
    "dist_reinstall": check_reinstall,
    "dist_profile_home": check_profile,
}
