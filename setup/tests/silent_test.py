#!/usr/bin/env python3
"""Unattended runs of SETUP.EXE under Wine, without any display.

silent_test.py SETUP.EXE HOLD_FILE.EXE WORK_ROOT CASE

Each case (a function case_NAME below; the build makes the CTest test
setup.silent.NAME of each) runs in WORK_ROOT/NAME: a copy of the template
Wine prefix WORK_ROOT/template (made once per tree with wineboot, shared by
the cases side by side under a lock) and a distribution directory dist/ with
SETUP.EXE and what the case writes beside it.  SETUP.EXE runs with DISPLAY
unset, so a silent run that tried to open a window would fail.  The checks
read the installed files from the prefix's drive C:, the registry from the
prefix's .reg files once the wineserver has written them, and the log that
/LOG= names, all independently of the setup's own code.  The case's
wineserver is ended whatever happens; the prefix copy is removed when the
case passes.
"""
import fcntl
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\VOK4"
OLD_UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\VOK"
REXX_KEY = r"Software\Enterprise Alternatives\REXX\ExecOptions"
SHELL_FOLDERS_KEY = r"Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
GROUP_NAME = "VOK Terminal"

# The members of the test archive: name -> content.  Vok.exe and PHONEBK are
# the marks of an installation; PHONEBK and STANDARD.VOK are user
# configuration files that an installation keeps.
MEMBERS = {
    "Vok.exe": b"MZ vok program " * 400,
    "PHONEBK": b"Norvik BBS;555-0100\r\n",
    "STANDARD.VOK": b"[terminal]\r\nemulation=vt100\r\n",
    "Vok.hlp": b"help " * 3000,
    "order/Order.exe": b"MZ order program " * 100,
    "OPTIONS/colors.opt": b"background=blue\r\n",
    "SCRIPT/login.vrx": b"/* login */\r\nsay 'hello'\r\n",
}
# Runtime files beside the archive; the other names of the setup's list are
# missing from this distribution and are passed over.
RUNTIME = {
    "PAVXWIN.DLL": b"MZ pavx library",
    "Readme.txt": b"Read me first.\r\n",
}


class Failure(Exception):
    pass


class Skip(Exception):
    """A case that cannot run here (the reason is its text); CTest shows it
    as skipped by the status SKIP_STATUS."""


SKIP_STATUS = 77


class Case:
    """One case's prefix, distribution and checks."""

    def __init__(self, setup, hold_file, root, name):
        self.setup = setup
        self.hold_file = hold_file
        self.root = root
        self.work = os.path.join(root, name)
        self.prefix = os.path.join(self.work, "prefix")
        self.dist = os.path.join(self.work, "dist")
        self.failures = 0
        # Undone after the case's wineserver has ended, last first: mounts,
        # helper processes.
        self.cleanups = []
        self.env = dict(os.environ)
        for variable in ("DISPLAY", "WAYLAND_DISPLAY", "WINELOADER", "WINESERVER",
                         "VOK_SETUP_LOG", "PX_PROFILE"):
            self.env.pop(variable, None)
        self.env.update(WINEPREFIX=self.prefix, WINEARCH="win32", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

    # --- The prefix ----------------------------------------------------------

    def make_template(self):
        template = os.path.join(self.root, "template")
        with open(os.path.join(self.root, "template.lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if os.path.exists(os.path.join(template, ".setup-ready")):
                return template
            shutil.rmtree(template, ignore_errors=True)
            env = dict(self.env, WINEPREFIX=template)
            subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            subprocess.run(["wineserver", "-w"], env=env, check=False)
            open(os.path.join(template, ".setup-ready"), "w").close()
        return template

    def prepare(self):
        os.makedirs(self.root, exist_ok=True)
        template = self.make_template()
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.dist)
        subprocess.run(["cp", "-a", template, self.prefix], check=True)
        shutil.copy(self.setup, os.path.join(self.dist, "SETUP.EXE"))

    def stop_wine(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        subprocess.run(["wineserver", "-w"], env=self.env, check=False)

    # --- Paths ---------------------------------------------------------------

    def host(self, windows_path):
        """The Linux path of a path on one of the prefix's drives (C:, or a
        drive that the case mapped with map_drive)."""
        if not (windows_path[:1].isalpha() and windows_path[1:3] == ":\\"):
            raise ValueError(windows_path)
        parts = [p for p in windows_path[3:].split("\\") if p]
        if windows_path[0].upper() == "C":
            return os.path.join(self.prefix, "drive_c", *parts)
        link = os.path.join(self.prefix, "dosdevices", windows_path[0].lower() + ":")
        return os.path.join(os.path.realpath(link), *parts)

    def write(self, windows_path, data):
        path = self.host(windows_path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def read(self, windows_path):
        try:
            with open(self.host(windows_path), "rb") as f:
                return f.read()
        except OSError:
            return None

    def write_distribution(self, archive=True):
        if archive:
            with zipfile.ZipFile(os.path.join(self.dist, "SETUP.FIL"), "w") as z:
                for name, data in MEMBERS.items():
                    method = zipfile.ZIP_STORED if name == "PHONEBK" else zipfile.ZIP_DEFLATED
                    z.writestr(name, data, compress_type=method)
        for name, data in RUNTIME.items():
            with open(os.path.join(self.dist, name), "wb") as f:
                f.write(data)

    # --- Running -------------------------------------------------------------

    def run(self, *arguments, env=None, timeout=120, program=None, cwd=None, output=None,
            keep_wine=False):
        """Runs SETUP.EXE (or program, a Linux or Windows path) in the
        distribution directory (or cwd); returns its status once its
        wineserver has ended (so the registry is on disk).  output, a list,
        receives what the run wrote to its standard output.  With keep_wine
        the wineserver stays (helpers of the case are running in it)."""
        if output is not None:
            # Wine's background processes start apart, so that they do not
            # keep the pipe open.
            self.wine("cmd", "/c", "exit")
        started = time.monotonic()
        try:
            result = subprocess.run(["wine", program or os.path.join(self.dist, "SETUP.EXE"),
                                     *arguments],
                                    cwd=cwd or self.dist, env=dict(self.env, **(env or {})),
                                    stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL if output is None else subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, timeout=timeout, check=False)
            status = result.returncode
            if output is not None:
                output.append(result.stdout)
        except subprocess.TimeoutExpired:
            status = None
        if not keep_wine:
            self.stop_wine()
        print("# SETUP.EXE %s -> %s (%.1f s)" % (" ".join(arguments), status,
                                                  time.monotonic() - started))
        return status

    def wine(self, *arguments):
        subprocess.run(["wine", *arguments], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

    # --- Drives and helpers --------------------------------------------------

    def map_drive(self, letter, folder, kind=None):
        """Maps the Linux folder as drive letter: in the prefix's dosdevices,
        and with kind ("cdrom") as the drive's type in Wine's registry."""
        link = os.path.join(self.prefix, "dosdevices", letter.lower() + ":")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(folder, link)
        if kind:
            self.wine("reg", "add", r"HKLM\Software\Wine\Drives", "/v", letter.lower() + ":",
                      "/d", kind, "/f")
            self.stop_wine()

    def small_drive(self, letter, size, inodes=None):
        """Mounts a tmpfs of size bytes (and at most inodes files and
        folders: a full disk while bytes are still free) in the case's
        folder and maps it as drive letter; unmounted and removed when the
        case ends.  Skips the case where mounting is not allowed."""
        point = os.path.join(self.work, "drive_" + letter.lower())
        os.makedirs(point, exist_ok=True)
        options = "size=%d,mode=0777" % size + (",nr_inodes=%d" % inodes if inodes else "")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", point],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
        if mounted.returncode != 0:
            os.rmdir(point)
            raise Skip("cannot mount a tmpfs for the small drive %s: (%s)"
                       % (letter, mounted.stdout.decode(errors="replace").strip()))

        def unmount():
            subprocess.run(["umount", point], check=False)
            os.rmdir(point)
        self.cleanups.append(unmount)
        self.map_drive(letter, point)
        return point

    def start_holder(self, *arguments):
        """Starts hold_file.exe with arguments (a file to hold open, or
        -mutex NAME); returns once it says "held".  It lets go when the case
        ends or release() is called."""
        self.wine("cmd", "/c", "exit")  # Wine's background processes start apart
        holder = subprocess.Popen(["wine", self.hold_file, *arguments], env=self.env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        held = holder.stdout.readline().strip() == b"held"
        self.check(held, "the helper holds %s" % " ".join(arguments))

        def release():
            if holder.poll() is None:
                holder.stdin.close()
                holder.wait(timeout=60)
        holder.release = release
        self.cleanups.append(release)
        return holder

    # --- The registry --------------------------------------------------------

    def registry(self, hive):
        """Keys of system.reg (hive "system") or user.reg ("user"): lower-case
        key -> {lower-case value name: (kind, data)}, where kind is "sz" for a
        NUL-terminated string, "dword" or Wine's own prefix for anything else."""
        keys = {}
        current = None
        with open(os.path.join(self.prefix, hive + ".reg"), encoding="latin-1") as f:
            lines = f.read().replace("\\\n  ", "").splitlines()
        for line in lines:
            if line.startswith("["):
                name = line[1:line.rindex("]")].replace("\\\\", "\\")
                current = keys.setdefault(name.lower(), {})
            elif current is not None and (line.startswith('"') or line.startswith("@")):
                name, value = split_reg_line(line)
                current[name.lower()] = value
        return keys

    def values(self, hive, key):
        return self.registry(hive).get(key.lower())

    # --- Checks --------------------------------------------------------------

    def check(self, ok, what):
        print("%s - %s" % ("ok" if ok else "not ok", what))
        if not ok:
            self.failures += 1
        return ok

    def log_lines(self, windows_path):
        data = self.read(windows_path)
        if data is None:
            return []
        return [line[20:] if re.match(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ", line) else "?" + line
                for line in data.decode("latin-1").split("\r\n") if line]

    def check_log(self, lines, pattern, what):
        found = any(re.search(pattern, line) for line in lines)
        return self.check(found, "log: %s" % what)

    def snapshot(self):
        """What a run may change: the files of drive C: outside the Windows
        folder and the keys of the product and the REXX interpreter."""
        files = {}
        drive = os.path.join(self.prefix, "drive_c")
        for top, dirs, names in os.walk(drive):
            rel = os.path.relpath(top, drive)
            if rel.split(os.sep)[0].lower() == "windows":
                dirs[:] = []
                continue
            for name in names + dirs:
                path = os.path.join(top, name)
                files[os.path.join(rel, name)] = os.path.getsize(path) if name in names else -1
        product = {}
        for hive in ("system", "user"):
            for key, values in self.registry(hive).items():
                if "vok" in key or "rexx" in key:
                    product[hive + ":" + key] = values
        return files, product


def split_reg_line(line):
    """ "name"=data -> (name, (kind, data)) for one line of a .reg file."""
    if line.startswith("@"):
        name, rest = "", line[2:]
    else:
        end = 1
        while line[end] != '"':
            end += 2 if line[end] == "\\" else 1
        name, rest = unescape(line[1:end]), line[end + 2:]
    if rest.startswith('"'):
        return name, ("sz", unescape(rest[1:-1]))
    if rest.startswith("dword:"):
        return name, ("dword", int(rest[6:], 16))
    kind, _, data = rest.partition(":")
    return name, (kind, data)


def unescape(text):
    out = []
    i = 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def windows_join(directory, name):
    return directory + ("" if directory.endswith("\\") else "\\") + name


# --- What an installation leaves -------------------------------------------


def programs_folder(case):
    folders = case.values("user", SHELL_FOLDERS_KEY) or {}
    kind, path = folders.get("programs", ("sz", ""))
    if not path:
        path = r"C:\users\%s\AppData\Roaming\Microsoft\Windows\Start Menu\Programs" % (
            os.environ.get("USER") or "root")
    return path


def check_installed(case, directory, log, silent=True, kept=None):
    """The members, runtime files, registry values, links and log lines of a
    complete installation into directory; kept names the members that the
    installation found changed by the user, with their content."""
    for name, data in MEMBERS.items():
        data = (kept or {}).get(name, data)
        case.check(case.read(windows_join(directory, name.replace("/", "\\"))) == data,
                   "member %s is installed with its bytes" % name)
    for name, data in RUNTIME.items():
        case.check(case.read(windows_join(directory, name)) == data,
                   "runtime file %s is copied" % name)
    case.check(case.read(windows_join(directory, "VOLTIMAR.DLL")) is None,
               "the missing runtime file VOLTIMAR.DLL is passed over")
    case.check(case.read(windows_join(directory, "SETUP.EXE")) is not None,
               "the setup program copies itself")

    entry = case.values("system", UNINSTALL_KEY) or {}
    uninstall = '"%s" -remove' % windows_join(directory, "setup.exe")
    group = windows_join(programs_folder(case), GROUP_NAME)
    expected = {
        "DisplayName": "VOK/Pro 4.05",
        "DisplayVersion": "4.05",
        "Publisher": "Norvik Innovative Software",
        "Version": "4.05",
        "UninstallString": uninstall,
        "UninstallPath": directory,
        "UninstallStartmenu": group,
        "QuietUninstallString": uninstall + " /S",
    }
    for name, data in expected.items():
        case.check(entry.get(name.lower()) == ("sz", data),
                   "uninstall value %s is the string %r (got %r)"
                   % (name, data, entry.get(name.lower())))
    about = entry.get("urlinfoabout", ("", ""))
    case.check(about[0] == "sz" and about[1].startswith("http"),
               "uninstall value URLInfoAbout is a web address")
    rexx = case.values("user", REXX_KEY) or {}
    case.check(rexx.get("globalscbs") == ("dword", 0), "GlobalSCBs is the 32-bit value 0")

    links = os.listdir(case.host(group)) if os.path.isdir(case.host(group)) else []
    case.check(len([n for n in links if n.upper().endswith(".LNK")]) == 9 and
               len([n for n in links if n.upper().endswith(".URL")]) == 1,
               "the group %s holds nine shell links and one Internet shortcut (%s)"
               % (group, ", ".join(sorted(links))))
    known = os.path.join(case.host(group), "Known Problems.LNK")
    data = open(known, "rb").read() if os.path.exists(known) else b""
    case.check(directory.encode("latin-1").lower() in data.lower(),
               "the link Known Problems points into the installation directory")

    case.check_log(log, r"listed .*\b%d\b.*\b%d\b" % (len(MEMBERS), sum(map(len, MEMBERS.values()))),
                   "the listing with its member count and total bytes")
    for name, data in MEMBERS.items():
        case.check_log(log, re.escape(name) + r"\b.*\b%d\b" % len(data),
                       "member %s with its size" % name)
    case.check_log(log, r"QuietUninstallString", "the value QuietUninstallString written")
    if silent:
        case.check_log(log, r"outcome: status 0", "the outcome")


def check_nothing_installed(case, directory):
    case.check(case.values("system", UNINSTALL_KEY) is None, "no uninstall entry")
    case.check(not (case.values("user", REXX_KEY) or {}).get("globalscbs"), "no REXX value")
    case.check(not os.path.exists(case.host(windows_join(programs_folder(case), GROUP_NAME))),
               "no Start-menu group")
    for name in RUNTIME:
        case.check(case.read(windows_join(directory, name)) is None,
                   "runtime file %s not copied" % name)


def check_unchanged(case, before):
    after = case.snapshot()
    changed = sorted(set(before[0].items()) ^ set(after[0].items()))
    changed += sorted(k for k in set(before[1]) | set(after[1])
                      if before[1].get(k) != after[1].get(k))
    case.check(not changed, "nothing else was changed %s" % changed[:10])


# --- Cases -------------------------------------------------------------------


def case_bad_command_line(case):
    """A switch the setup does not know, or /D= without a directory, stops a
    silent run with status 3, a line in the log and nothing else changed."""
    case.write_distribution()
    case.write(r"C:\logs\bad.log", b"")
    before = case.snapshot()
    for arguments, word in ((["/S", "/Q", "/LOG=C:\\logs\\bad.log"], "/Q"),
                            (["/LOG=C:\\logs\\bad.log", "/s", "/silent", "/D=C:\\Vok"], "/silent"),
                            (["/S", "/LOG=C:\\logs\\bad.log", "/D="], "/D="),
                            (["-remove", "/S", "/X", "/LOG=C:\\logs\\bad.log"], "/X"),
                            # A log that cannot be written: nothing can say why.
                            (["/S", "/LOG=C:\\no folder\\bad.log", "/D=C:\\Vok"], None)):
        case.write(r"C:\logs\bad.log", b"")
        status = case.run(*arguments)
        case.check(status == 3, "%s gives status 3 (got %s)" % (" ".join(arguments), status))
        log = case.log_lines(r"C:\logs\bad.log")
        if word:
            case.check_log(log, r"bad command line: .*\"%s\"" % re.escape(word),
                           "the bad command line names %s" % word)
            case.check_log(log, r"outcome: status 3", "the outcome")
        case.write(r"C:\logs\bad.log", b"")  # the snapshot compares sizes
        check_unchanged(case, before)


def case_typed_directory(case):
    """A silent install into a typed directory with blanks, with the log in
    a folder with blanks: everything a GUI install leaves, and no window."""
    case.write_distribution()
    case.write(r"C:\vok logs\keep.txt", b"")
    # The directory is the rest of the line, blanks and all, as a shell
    # passes it in words.
    status = case.run("/LOG=C:\\vok logs\\install.log", "/S", "/D=C:\\Program", "Files\\My", "Vok")
    case.check(status == 0, "the silent install gives status 0 (got %s)" % status)
    log = case.log_lines(r"C:\vok logs\install.log")
    check_installed(case, r"C:\Program Files\My Vok", log)
    case.check(not any(re.search("progress bar", line) for line in log),
               "no progress bar is sent anything")


def case_default_directory(case):
    """Without /D= the directory is the one the directory page proposes: the
    program-files folder followed by Vok, or the profile's HomePath."""
    case.write_distribution()
    status = case.run("/S", "/LOG=C:\\install.log")
    case.check(status == 0, "the silent install gives status 0 (got %s)" % status)
    entry = case.values("system", UNINSTALL_KEY) or {}
    case.check(entry.get("uninstallpath") == ("sz", r"C:\Program Files\Vok"),
               "the default directory is C:\\Program Files\\Vok (got %r)"
               % (entry.get("uninstallpath"),))
    case.check(case.read(r"C:\Program Files\Vok\Vok.exe") == MEMBERS["Vok.exe"],
               "the members are installed there")

    case.write(r"C:\profile\PAVX.INI", b"[Telmarin ]\r\nHomePath=C:\\Home Vok\r\n")
    status = case.run("/S", env={"PX_PROFILE": r"C:\profile\PAVX.INI"})
    case.check(status == 0, "the silent install gives status 0 (got %s)" % status)
    entry = case.values("system", UNINSTALL_KEY) or {}
    case.check(entry.get("uninstallpath") == ("sz", r"C:\Home Vok"),
               "the profile's HomePath is the directory (got %r)" % (entry.get("uninstallpath"),))
    case.check(case.read(r"C:\Home Vok\Vok.exe") == MEMBERS["Vok.exe"],
               "the members are installed there")


def case_existing_installation(case):
    """An installation found elsewhere gives its configuration to the new
    directory (the answer of a user keeping their settings); a silent
    install over an installation keeps the configuration files the user
    changed, replaces every other member and retires an earlier version's
    entry and group."""
    case.write_distribution()
    profile = {"PX_PROFILE": r"C:\profile\PAVX.INI"}
    case.write(r"C:\profile\PAVX.INI", b"[Telmarin ]\r\nHomePath=C:\\Old Vok\r\n")
    case.write(r"C:\Old Vok\Vok.exe", b"old program")
    case.write(r"C:\Old Vok\PHONEBK", b"old phone book")
    case.write(r"C:\Old Vok\OPTIONS\old.opt", b"old options")
    case.write(r"C:\Old Vok\SCRIPT\sub\old.vrx", b"old script")
    status = case.run("/S", "/LOG=C:\\first.log", "/D=C:\\New Vok", env=profile)
    case.check(status == 0, "the first silent install gives status 0 (got %s)" % status)
    case.check(case.read(r"C:\New Vok\PHONEBK") == b"old phone book",
               "the earlier installation's PHONEBK is copied")
    case.check(case.read(r"C:\New Vok\OPTIONS\old.opt") == b"old options" and
               case.read(r"C:\New Vok\OPTIONS\colors.opt") == MEMBERS["OPTIONS/colors.opt"],
               "the OPTIONS tree is copied beside the new members")
    case.check(case.read(r"C:\New Vok\SCRIPT\sub\old.vrx") == b"old script",
               "the SCRIPT tree is copied with its subfolders")
    case.check(case.read(r"C:\Old Vok\Vok.exe") == b"old program",
               "the earlier installation stays as it was")

    case.write(r"C:\New Vok\PHONEBK", b"changed by the user")
    case.write(r"C:\New Vok\STANDARD.VOK", b"changed settings")
    case.write(r"C:\New Vok\Vok.exe", b"damaged program")
    case.write(r"C:\Old Group\Vok.lnk", b"old link")
    case.wine("reg", "add", "HKLM\\" + OLD_UNINSTALL_KEY, "/v", "UninstallStartmenu",
              "/d", "C:\\Old Group", "/f")
    case.stop_wine()
    status = case.run("/S", "/LOG=C:\\second.log", "/D=C:\\New Vok", env=profile)
    case.check(status == 0, "the second silent install gives status 0 (got %s)" % status)
    case.check(case.read(r"C:\New Vok\PHONEBK") == b"changed by the user",
               "the changed PHONEBK is kept byte for byte")
    case.check(case.read(r"C:\New Vok\STANDARD.VOK") == b"changed settings",
               "the changed STANDARD.VOK is kept byte for byte")
    case.check(case.read(r"C:\New Vok\Vok.exe") == MEMBERS["Vok.exe"],
               "every other member is replaced")
    case.check(case.values("system", OLD_UNINSTALL_KEY) is None,
               "the earlier version's uninstall entry is deleted")
    case.check(not os.path.exists(case.host(r"C:\Old Group")),
               "the earlier version's group is removed")
    check_installed(case, r"C:\New Vok", case.log_lines(r"C:\second.log"),
                    kept={"PHONEBK": b"changed by the user", "STANDARD.VOK": b"changed settings"})


def case_locked_member(case):
    """A member in use stops a silent install with status 2 at once: no
    question, no retry, the member named in the log; the members before it
    are rolled back, and no registry value, link or runtime file stays."""
    case.write_distribution()
    case.write(r"C:\Vok\Vok.hlp", b"in use")
    case.wine("cmd", "/c", "exit")  # Wine's background processes start apart
    holder = subprocess.Popen(["wine", case.hold_file, r"C:\Vok\Vok.hlp"], env=case.env,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    try:
        held = holder.stdout.readline().strip() == b"held"
        case.check(held, "the helper holds C:\\Vok\\Vok.hlp")
        started = time.monotonic()
        result = subprocess.run(["wine", os.path.join(case.dist, "SETUP.EXE"), "/S",
                                 "/LOG=C:\\locked.log", "/D=C:\\Vok"], cwd=case.dist, env=case.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, timeout=120, check=False)
        print("# SETUP.EXE with a locked member -> %d (%.1f s)"
              % (result.returncode, time.monotonic() - started))
        case.check(result.returncode == 2, "the silent install gives status 2 (got %d)"
                   % result.returncode)
    finally:
        holder.stdin.close()
        holder.wait(timeout=60)
        case.stop_wine()
    log = case.log_lines(r"C:\locked.log")
    case.check_log(log, r"Vok\.hlp.*failed.*engine status [1-9]", "the failed member and its status")
    case.check_log(log, r"outcome: status 2", "the outcome")
    case.check_log(log, r"Vok\.hlp.*not retried", "the member is not retried")
    case.check(not any(re.search(r"retry", line) and "not retried" not in line for line in log),
               "no retry is asked for or made")
    case.check_log(log, r"rolled back", "the rollback")
    for name in ("Vok.exe", "PHONEBK", "STANDARD.VOK"):
        case.check(case.read("C:\\Vok\\" + name) is None,
                   "the member %s before it is rolled back" % name)
    case.check(case.read(r"C:\Vok\Vok.hlp") == b"in use", "the member in use is untouched")
    case.check(case.read(r"C:\Vok\order\Order.exe") is None, "no member after it is extracted")
    check_nothing_installed(case, r"C:\Vok")


def case_missing_archive(case):
    """Without SETUP.FIL (neither in the current directory nor beside
    SETUP.EXE) a silent install gives status 1 and writes nothing."""
    case.write_distribution(archive=False)
    before = case.snapshot()
    status = case.run("/S", "/LOG=C:\\missing.log", "/D=C:\\Vok")
    case.check(status == 1, "the silent install gives status 1 (got %s)" % status)
    log = case.log_lines(r"C:\missing.log")
    case.check_log(log, r"SETUP\.FIL was found neither in the current directory .* nor beside "
                   r".*SETUP\.EXE", "SETUP.FIL looked for in both places")
    case.check_log(log, r"outcome: status 1", "the outcome")
    os.remove(case.host(r"C:\missing.log"))
    check_unchanged(case, before)


def case_uninstall(case):
    """-remove /S removes an installation without a question or a report,
    by the rules of the uninstall with questions (status 0); a second run
    finds nothing (status 4), and so does an entry that names a folder of
    the system; a bad switch removes nothing (status 3)."""
    case.write_distribution()
    directory = r"C:\Program Files\Vok Test"
    status = case.run("/S", "/D=" + directory)
    case.check(status == 0, "the silent install gives status 0 (got %s)" % status)
    group = windows_join(programs_folder(case), GROUP_NAME)
    case.check(os.path.isdir(case.host(group)), "the group exists before the uninstall")
    case.write(windows_join(directory, "standard.vtr"), b"user terminal settings")
    case.write(windows_join(directory, "STANDARD.OLD"), b"not a configuration file")
    case.write(windows_join(directory, "data\\mine.txt"), b"user data")

    before = case.snapshot()
    status = case.run("-remove", "/S", "/bogus", "/LOG=C:\\bad.log")
    case.check(status == 3, "-remove /S /bogus gives status 3 (got %s)" % status)
    os.remove(case.host(r"C:\bad.log"))
    check_unchanged(case, before)

    status = case.run("-remove", "/S", "/LOG=C:\\uninstall.log")
    case.check(status == 0, "the silent uninstall gives status 0 (got %s)" % status)
    for name in ("Vok.exe", "Vok.hlp", "SETUP.EXE", "PAVXWIN.DLL", "Readme.txt", "STANDARD.OLD",
                 "order\\Order.exe"):
        case.check(case.read(windows_join(directory, name)) is None, "%s is deleted" % name)
    case.check(not os.path.exists(case.host(windows_join(directory, "order"))),
               "the order folder is removed")
    for name, data in (("PHONEBK", MEMBERS["PHONEBK"]), ("STANDARD.VOK", MEMBERS["STANDARD.VOK"]),
                       ("standard.vtr", b"user terminal settings"),
                       ("OPTIONS\\colors.opt", MEMBERS["OPTIONS/colors.opt"]),
                       ("data\\mine.txt", b"user data")):
        case.check(case.read(windows_join(directory, name)) == data, "%s stays" % name)
    case.check(not os.path.exists(case.host(group)), "the group is removed")
    case.check(case.values("system", UNINSTALL_KEY) is None, "the uninstall entry is deleted")
    log = case.log_lines(r"C:\uninstall.log")
    case.check_log(log, r"Vok\.exe", "the deleted files")
    case.check_log(log, r"outcome: status 0", "the outcome")

    status = case.run("-remove", "/S", "/LOG=C:\\again.log")
    case.check(status == 4, "a second silent uninstall gives status 4 (got %s)" % status)
    case.check_log(case.log_lines(r"C:\again.log"), r"outcome: status 4", "the outcome")
    case.check(case.read(windows_join(directory, "PHONEBK")) == MEMBERS["PHONEBK"],
               "the second run deletes nothing")

    # An entry naming a folder of the system is refused as in the uninstall
    # with questions: nothing is deleted, the entry stays.
    case.write(r"C:\windows\vok-sentinel.txt", b"system file")
    case.wine("reg", "add", "HKLM\\" + UNINSTALL_KEY, "/v", "UninstallPath", "/d", "C:\\windows",
              "/f")
    case.stop_wine()
    status = case.run("-remove", "/S", "/LOG=C:\\refused.log")
    case.check(status == 4, "an entry naming the Windows folder gives status 4 (got %s)" % status)
    case.check(case.read(r"C:\windows\vok-sentinel.txt") == b"system file",
               "nothing in the Windows folder is deleted")
    case.check(case.values("system", UNINSTALL_KEY) is not None, "the refused entry stays")
    case.check_log(case.log_lines(r"C:\refused.log"), r"refused", "the refusal")

    # Longer than the installer now takes (an older version's directory):
    # still removed; a long path whose ".." lead back to the Windows folder
    # is refused.
    for recorded, expected in ((r"C:\windows" + r"\x\.." * 45, 4),
                               (r"C:\Old" + r"\abcdefghijklmnopqrstuvwxyz0123456789" * 6, 0)):
        if expected == 0:
            case.write(windows_join(recorded, "Vok.exe"), MEMBERS["Vok.exe"])
        case.wine("reg", "add", "HKLM\\" + UNINSTALL_KEY, "/v", "UninstallPath", "/d", recorded,
                  "/f")
        case.stop_wine()
        status = case.run("-remove", "/S", "/LOG=C:\\long.log")
        case.check(status == expected, "a recorded path of %d characters gives status %d (got %s)"
                   % (len(recorded), expected, status))
        case.check(case.read(r"C:\windows\vok-sentinel.txt") == b"system file",
                   "nothing in the Windows folder is deleted")
    case.check(case.read(windows_join(recorded, "Vok.exe")) is None,
               "the long installation's program is deleted")


# --- Honest installation: preflight, failures, rollback, uninstall ---------
#
# The statuses these cases expect, beside 0 to 4 above: 5 the installation
# directory is refused, 6 not enough space, 7 the payload is damaged, 8
# another setup is running, 9 cancelled (the assistant), 10 the uninstall
# could not remove everything, 11 a completion step failed.  Every failed
# install is rolled back: nothing of it stays.

SETUP_MUTEX = "Global\\Norvik.VOK4.Setup"
EARLIER_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\VOK"
BACKUP_FOLDER = "$VOKBAK"


def full_snapshot(case, top="C:\\"):
    """Everything an installation may change, to the byte: every file below
    top outside the Windows folder with its content and whether it is
    read-only, every folder, and the keys of the product, the REXX
    interpreter and the shell's pending renames."""
    files = {}
    drive = case.host(top)
    for folder, dirs, names in os.walk(drive):
        rel = os.path.relpath(folder, drive)
        if rel.split(os.sep)[0].lower() == "windows":
            dirs[:] = []
            continue
        for name in dirs:
            files[os.path.join(rel, name)] = "folder"
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.join(rel, name)] = (f.read(), read_only(path))
    keys = {}
    for hive in ("system", "user"):
        for key, values in case.registry(hive).items():
            if "vok" in key or "rexx" in key or key.endswith("session manager"):
                keys[hive + ":" + key] = values
    return files, keys


def read_only(path):
    """Wine shows a file without any write permission as read-only."""
    return not os.stat(path).st_mode & 0o222


def check_same(case, before, after, what, ignore=()):
    differ = sorted(k for k in set(before[0]) | set(after[0])
                    if before[0].get(k) != after[0].get(k) and
                    not any(k.lower().endswith(i.lower()) for i in ignore))
    differ += sorted(k for k in set(before[1]) | set(after[1])
                     if before[1].get(k) != after[1].get(k))
    return case.check(not differ, "%s (differences: %s)" % (what, differ[:8]))


def check_refused(case, before, status, expected, log, pattern, what):
    """A run refused before anything was written."""
    case.check(status == expected, "%s gives status %d (got %s)" % (what, expected, status))
    case.check_log(log, pattern, "%s: the reason" % what)
    case.check_log(log, r"outcome: status %d" % expected, "%s: the outcome" % what)
    check_same(case, before, full_snapshot(case), "%s: nothing is created" % what,
               ignore=(".log",))


def case_disk_full_runtime(case):
    """A drive that holds the members but not the runtime files and
    SETUP.EXE: the free space is checked before anything is written
    (status 6, needed and available space in the log), so no installation
    whose registered uninstall command is a truncated setup.exe is left."""
    case.write_distribution()
    # Half the size of SETUP.EXE: room for the members (a few KB), not for
    # the copy of the setup program.
    half = os.path.getsize(os.path.join(case.dist, "SETUP.EXE")) // 2
    case.small_drive("E", max(128 << 10, (half + 4095) // 4096 * 4096))
    before = full_snapshot(case)
    status = case.run("/S", "/LOG=C:\\full.log", "/D=E:\\VOK")
    log = case.log_lines(r"C:\full.log")
    check_refused(case, before, status, 6, log,
                  r"not enough space on E:.*\d.*needed.*\d.*available", "a drive too small")
    case.check(not os.listdir(case.host("E:\\")), "nothing is written to drive E:")


def case_disk_full_members(case):
    """A drive that fills up while the members are written (it runs out of
    file entries while bytes are still free, which the space check cannot
    see): the member is named with backslashes as "disk full", the status
    is 2 and the installation is rolled back, so the drive is empty again."""
    members = dict(MEMBERS)
    for number in range(1, 41):
        members["DATA/blob%02d.bin" % number] = bytes([number]) * 2000
    with zipfile.ZipFile(os.path.join(case.dist, "SETUP.FIL"), "w") as z:
        for name, data in members.items():
            z.writestr(name, data, compress_type=zipfile.ZIP_DEFLATED)
    case.write_distribution(archive=False)
    case.small_drive("E", 8 << 20, inodes=24)
    before = full_snapshot(case)
    status = case.run("/S", "/LOG=C:\\full.log", "/D=E:\\VOK")
    case.check(status == 2, "a full disk gives status 2 (got %s)" % status)
    log = case.log_lines(r"C:\full.log")
    case.check_log(log, r"member DATA\\blob\d\d\.bin .*disk full", "the member, with backslashes, "
                   "and that the disk is full")
    case.check_log(log, r"rolled back", "the rollback")
    case.check_log(log, r"outcome: status 2", "the outcome")
    check_same(case, before, full_snapshot(case), "nothing of the installation stays",
               ignore=(".log",))
    case.check(not os.listdir(case.host("E:\\")), "drive E: is empty again")


def case_disk_full_within_member(case):
    """A drive that fills up in the middle of a member's data, the member
    written where it belongs (not the first of its folder): the space
    check passes (it counts bytes, and 300 one-byte files take a block
    each), the member fails as "disk full" with status 2, and the rollback
    leaves nothing of it or of the members before it."""
    members = dict(MEMBERS)
    for number in range(300):
        members["EXTRA/item%03d.bin" % number] = b"x"
    members["EXTRA/zlarge.bin"] = bytes(range(256)) * (6 << 10)  # 1.5 MiB
    with zipfile.ZipFile(os.path.join(case.dist, "SETUP.FIL"), "w") as z:
        for name, data in members.items():
            z.writestr(name, data, compress_type=zipfile.ZIP_DEFLATED)
    case.write_distribution(archive=False)
    case.small_drive("E", 2 << 20)
    before = full_snapshot(case)
    status = case.run("/S", "/LOG=C:\\full.log", "/D=E:\\VOK")
    case.check(status == 2, "a disk full within a member gives status 2 (got %s)" % status)
    log = case.log_lines(r"C:\full.log")
    case.check_log(log, r"extracted EXTRA/item299\.bin", "the members before it are extracted")
    case.check_log(log, r"member EXTRA\\zlarge\.bin .*disk full", "the member, with backslashes, "
                   "and that the disk is full")
    case.check_log(log, r"rolled back", "the rollback")
    case.check(not any("rollback could not restore" in line for line in log),
               "the rollback restores everything")
    case.check_log(log, r"outcome: status 2", "the outcome")
    check_same(case, before, full_snapshot(case), "nothing of the installation stays",
               ignore=(".log",))
    case.check(not os.listdir(case.host("E:\\")), "drive E: is empty again")


def case_uninstall_in_use(case):
    """An uninstall while Vok.exe runs: the file is named as one that
    "could not be removed", the status is 10, the uninstall entry and the
    group stay; once the program has ended, a second uninstall removes
    everything (status 0), setup.exe included or marked for deletion."""
    case.write_distribution()
    directory = r"C:\Program Files\Vok"
    case.check(case.run("/S", "/D=" + directory) == 0, "the silent install")
    group = windows_join(programs_folder(case), GROUP_NAME)
    holder = case.start_holder(windows_join(directory, "Vok.exe"))
    status = case.run("-remove", "/S", "/LOG=C:\\uninstall.log", keep_wine=True)
    holder.release()
    case.stop_wine()
    case.check(status == 10, "an uninstall that left a file gives status 10 (got %s)" % status)
    log = case.log_lines(r"C:\uninstall.log")
    case.check_log(log, r"could not be removed: .*Vok\.exe", "the file that could not be removed")
    case.check_log(log, r"outcome: status 10", "the outcome")
    case.check(case.read(windows_join(directory, "Vok.exe")) == MEMBERS["Vok.exe"],
               "the program in use stays")
    case.check(case.values("system", UNINSTALL_KEY) is not None, "the uninstall entry stays")
    case.check(os.path.isdir(case.host(group)), "the group stays")

    # Nothing of the user's is left: the folder goes too.
    for name in ("PHONEBK", "STANDARD.VOK", "OPTIONS", "SCRIPT"):
        path = case.host(windows_join(directory, name))
        shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    # The registered command: the installed setup.exe removes itself too.
    status = case.run("-remove", "/S", "/LOG=C:\\again.log",
                      program=windows_join(directory, "setup.exe"), cwd=case.host(r"C:\users"))
    case.check(status == 0, "the uninstall once the program has ended gives status 0 (got %s)"
               % status)
    check_removed(case, directory, group, folder_goes=True)


def check_removed(case, directory, group, folder_goes=False):
    """What a complete uninstall leaves: the user's files, nothing of the
    program, no entry or group; setup.exe gone or marked for deletion at the
    next start, and with folder_goes (nothing of the user's was left) the
    installation folder too."""
    for name in ("Vok.exe", "Vok.hlp", "PAVXWIN.DLL", "Readme.txt", "order\\Order.exe"):
        case.check(case.read(windows_join(directory, name)) is None, "%s is deleted" % name)
    case.check(case.values("system", UNINSTALL_KEY) is None, "the uninstall entry is deleted")
    case.check(not os.path.exists(case.host(group)), "the group is removed")
    manager = case.values("system", r"System\CurrentControlSet\Control\Session Manager") or {}
    kind, pending = manager.get("pendingfilerenameoperations", ("", ""))
    if kind.startswith("str("):
        # Wine writes a multi-string as str(7):"first\0\0second\0\0".
        pending = unescape(pending[1:-1])
    else:
        pending = bytes.fromhex(pending.replace(",", "").replace("\\", "").replace(" ", "")
                                ).decode("utf-16-le", "replace") if pending else ""
    setup_copy = windows_join(directory, "setup.exe")
    folder = case.host(directory)
    names = [n.lower() for n in os.listdir(folder)] if os.path.isdir(folder) else []
    case.check("setup.exe" not in names or setup_copy.lower() in pending.lower(),
               "the uninstaller's setup.exe is gone or marked for deletion (pending: %r)"
               % pending[:200])
    if folder_goes:
        case.check(not os.path.isdir(folder) or
                   (names in ([], ["setup.exe"]) and
                    directory.lower() in pending.lower().replace(setup_copy.lower(), "")),
                   "the emptied installation folder is gone or marked for deletion (left: %s)"
                   % names)


def case_read_only_medium(case):
    """An installation from a read-only CD-ROM: no installed file keeps the
    read-only attribute, and the uninstall removes every file it installed
    (status 0) instead of reporting a removal that did not happen."""
    case.write_distribution()
    for name in os.listdir(case.dist):
        os.chmod(os.path.join(case.dist, name), 0o444)
    os.chmod(case.dist, 0o555)
    case.cleanups.append(lambda: os.chmod(case.dist, 0o755))
    case.map_drive("D", case.dist, kind="cdrom")
    directory = r"C:\Vok"
    status = case.run("/S", "/LOG=C:\\install.log", "/D=" + directory, program="D:\\SETUP.EXE")
    case.check(status == 0, "the install from the CD-ROM gives status 0 (got %s)" % status)
    installed = case.host(directory)
    kept = [os.path.relpath(os.path.join(top, n), installed)
            for top, _, names in os.walk(installed) for n in names
            if read_only(os.path.join(top, n))]
    case.check(not kept, "no installed file is read-only (%s)" % ", ".join(kept))
    # An older version's copies kept the attribute: the uninstall clears it
    # on what it deletes and leaves the configuration files as they are.
    for top, _, names in os.walk(installed):
        for name in names:
            os.chmod(os.path.join(top, name), 0o444)
    group = windows_join(programs_folder(case), GROUP_NAME)
    status = case.run("-remove", "/S", "/LOG=C:\\uninstall.log",
                      program=windows_join(directory, "setup.exe"), cwd=case.host(r"C:\users"))
    case.check(status == 0, "the uninstall gives status 0 (got %s)" % status)
    check_removed(case, directory, group)
    for name in ("PHONEBK", "STANDARD.VOK"):
        path = case.host(windows_join(directory, name))
        case.check(os.path.exists(path) and read_only(path),
                   "the configuration file %s stays, still read-only" % name)
    case.check_log(case.log_lines(r"C:\uninstall.log"), r"outcome: status 0", "the outcome")


def case_started_by_full_path(case):
    """SETUP.EXE started by its full path from another folder finds
    SETUP.FIL beside itself."""
    case.write_distribution()
    elsewhere = case.host(r"C:\users")
    status = case.run("/S", "/LOG=C:\\install.log", "/D=C:\\Vok", cwd=elsewhere)
    case.check(status == 0, "the install from another folder gives status 0 (got %s)" % status)
    log = case.log_lines(r"C:\install.log")
    check_installed(case, r"C:\Vok", log)


def case_refused_directories(case):
    """Every directory the setup cannot install into is refused before
    anything is written (status 5, the reason in the log); among them the
    drive root, which the uninstall would refuse to clean up."""
    case.write_distribution()
    case.write(r"C:\logs\dir.log", b"")
    before = full_snapshot(case)
    for directory in ("C:\\", "C:\\Program Files\\VokD:\\VOK", "Vok", "C:\\Vok?",
                      "C:\\windows", "C:\\Program Files", "C:\\windows\\system32",
                      "C:\\Vok\\..\\windows"):
        case.write(r"C:\logs\dir.log", b"")
        status = case.run("/S", "/LOG=C:\\logs\\dir.log", "/D=" + directory)
        check_refused(case, before, status, 5, case.log_lines(r"C:\logs\dir.log"),
                      r"installation directory .*refused", "/D=%s" % directory)


def case_damaged_payload(case):
    """A payload whose last member is damaged installs nothing: every
    member's check value is tested before the first file is written
    (status 7)."""
    with zipfile.ZipFile(os.path.join(case.dist, "SETUP.FIL"), "w") as z:
        for name, data in MEMBERS.items():
            z.writestr(name, data, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("zz_last.txt", b"the last member " * 20, compress_type=zipfile.ZIP_STORED)
    path = os.path.join(case.dist, "SETUP.FIL")
    data = bytearray(open(path, "rb").read())
    at = data.rindex(b"the last member")
    data[at] ^= 0x20  # the stored bytes no longer match their CRC
    open(path, "wb").write(bytes(data))
    case.write_distribution(archive=False)
    before = full_snapshot(case)
    status = case.run("/S", "/LOG=C:\\damaged.log", "/D=C:\\Vok")
    check_refused(case, before, status, 7, case.log_lines(r"C:\damaged.log"),
                  r"damaged.*zz_last\.txt", "a damaged payload")


def case_another_setup_running(case):
    """While another setup runs (it holds the setup's mutex), a second
    install or uninstall says so and ends with status 8, changing nothing."""
    case.write_distribution()
    case.check(case.run("/S", "/D=C:\\Vok") == 0, "the first install")
    before = full_snapshot(case)
    holder = case.start_holder("-mutex", SETUP_MUTEX)
    for arguments in (["/S", "/LOG=C:\\second.log", "/D=C:\\Vok2"],
                      ["-remove", "/S", "/LOG=C:\\second.log"]):
        case.write(r"C:\second.log", b"")
        status = case.run(*arguments, keep_wine=True)
        check_refused(case, before, status, 8, case.log_lines(r"C:\second.log"),
                      r"another setup is running", " ".join(arguments))
    holder.release()


def case_switch_inside_directory(case):
    """/D= takes the rest of the line, so a switch after it is a mistake:
    status 3 and nothing created; and a silent run writes nothing to its
    standard output."""
    case.write_distribution()
    before = full_snapshot(case)
    for arguments in (["/S", "/D=C:\\Some Dir", "/LOG=C:\\setup.log"],
                      ["/S", "/D=C:\\Some Dir /S"]):
        status = case.run(*arguments)
        case.check(status == 3, "%s gives status 3 (got %s)" % (" ".join(arguments), status))
        case.check(not os.path.exists(case.host(r"C:\Some Dir")) and
                   not os.path.exists(case.host(r"C:\Some Dir \LOG=C:")),
                   "no folder is made")
        check_same(case, before, full_snapshot(case), "nothing is created", ignore=(".log",))
    output = []
    status = case.run("/S", "/D=C:\\Vok", output=output)
    case.check(status == 0, "the silent install gives status 0 (got %s)" % status)
    case.check(output == [b""], "nothing on standard output (got %r)" % (output[0][:200],))


def install_while_held(case, held, log_file):
    """A silent install into C:\\Vok, logged to log_file, while another
    program keeps the file held open: its status and its log's lines."""
    holder = case.start_holder(held)
    status = case.run("/S", "/LOG=" + log_file, "/D=C:\\Vok", keep_wine=True)
    holder.release()
    case.stop_wine()
    return status, case.log_lines(log_file)


def case_runtime_copy_fails(case):
    """A runtime file that exists but cannot be read (held by another
    program) fails the installation (status 11): no finish, and the
    installation is rolled back."""
    case.write_distribution()
    before = full_snapshot(case)
    status, log = install_while_held(
        case, "Z:" + os.path.join(case.dist, "PAVXWIN.DLL").replace("/", "\\"), r"C:\install.log")
    case.check(status == 11, "a failed completion step gives status 11 (got %s)" % status)
    case.check_log(log, r"PAVXWIN\.DLL not copied .*failed", "the runtime file that failed")
    case.check_log(log, r"rolled back", "the rollback")
    case.check_log(log, r"outcome: status 11", "the outcome")
    check_same(case, before, full_snapshot(case), "nothing of the installation stays",
               ignore=(".log",))

    # The copy of SETUP.EXE into an installation whose setup.exe is in use
    # (a reinstall while its uninstaller runs): the earlier installation
    # stays as it was, and so do an earlier version's uninstall entry and
    # group, which the reinstall retires before it fails.
    case.check(case.run("/S", "/D=C:\\Vok") == 0, "the install without a runtime file in use")
    case.wine("reg", "add", "HKLM\\" + EARLIER_KEY, "/v", "UninstallStartmenu", "/d",
              "C:\\OldGroup\\VOK 3", "/f")
    case.write("C:\\OldGroup\\VOK 3\\VOK.LNK", b"the earlier version's link")
    case.stop_wine()
    before = full_snapshot(case)
    names = os.listdir(case.host(r"C:\Vok"))
    setup_copy = next((n for n in names if n.lower() == "setup.exe"), "setup.exe")
    write_second_version(case)
    status, log = install_while_held(case, windows_join(r"C:\Vok", setup_copy), r"C:\again.log")
    case.check(status == 11, "a failed copy of SETUP.EXE gives status 11 (got %s)" % status)
    case.check_log(log, r"SETUP\.EXE not copied .*failed", "the copy of SETUP.EXE that failed")
    case.check_log(log, r"earlier uninstall entry .* deleted", "the earlier version is retired")
    case.check_log(log, r"outcome: status 11", "the outcome")
    check_same(case, before, full_snapshot(case), "the earlier installation is as it was",
               ignore=(".log",))


def write_second_version(case):
    """The next version's SETUP.FIL: every member changed, one more member."""
    with zipfile.ZipFile(os.path.join(case.dist, "SETUP.FIL"), "w") as z:
        for name, data in MEMBERS.items():
            z.writestr(name, data + b" version 2", compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("NEW.TXT", b"new in version 2")


def case_reinstall_rolled_back(case):
    """A reinstall over an installation that fails halfway (a member in
    use) leaves the earlier installation byte for byte as it was: files,
    registry values and links; the backup folder is gone."""
    case.write_distribution()
    directory = r"C:\Program Files\Vok"
    case.check(case.run("/S", "/D=" + directory) == 0, "the first install")
    case.write(windows_join(directory, "PHONEBK"), b"the user's phone book")
    before = full_snapshot(case)
    write_second_version(case)
    holder = case.start_holder(windows_join(directory, "Vok.hlp"))
    status = case.run("/S", "/LOG=C:\\reinstall.log", "/D=" + directory, keep_wine=True)
    holder.release()
    case.stop_wine()
    case.check(status == 2, "the failed reinstall gives status 2 (got %s)" % status)
    log = case.log_lines(r"C:\reinstall.log")
    case.check_log(log, r"rolled back", "the rollback")
    check_same(case, before, full_snapshot(case),
               "the earlier installation is as it was, to the byte", ignore=(".log",))
    case.check(not os.path.exists(case.host(windows_join(directory, BACKUP_FOLDER))),
               "no backup folder stays")


def case_uninstall_entry_values(case):
    """The uninstall entry holds what the Windows software list and
    deployment tools read, beside its eight values."""
    case.write_distribution()
    directory = r"C:\Program Files\Vok"
    case.check(case.run("/S", "/D=" + directory) == 0, "the install")
    entry = case.values("system", UNINSTALL_KEY) or {}
    for name, data in (("InstallLocation", ("sz", directory)),
                       ("DisplayIcon", ("sz", windows_join(directory, "Vok.exe"))),
                       ("NoModify", ("dword", 1)), ("NoRepair", ("dword", 1))):
        case.check(entry.get(name.lower()) == data, "value %s is %r (got %r)"
                   % (name, data, entry.get(name.lower())))
    size = entry.get("estimatedsize", ("", 0))
    installed = sum(map(len, MEMBERS.values())) + sum(map(len, RUNTIME.values()))
    setup_size = os.path.getsize(case.setup)
    case.check(size[0] == "dword" and installed // 1024 <= size[1] <=
               (installed + setup_size) // 1024 + 2,
               "EstimatedSize is a REG_DWORD of the installed KiB (got %r)" % (size,))


def case_user_backup_folder(case):
    """A folder of the user's that happens to be named $VOKBAK in the
    installation directory, with a subfolder "n" and a file "1", and an
    unrelated file of the user's there: a failed install (rolled back), an
    install, a reinstall and the uninstall leave every one of them byte for
    byte."""
    case.write_distribution()
    directory = r"C:\Program Files\Vok"
    mine = {windows_join(directory, BACKUP_FOLDER + "\\n\\notes.txt"): b"the user's notes",
            windows_join(directory, BACKUP_FOLDER + "\\n\\sub\\deep.txt"): b"deeper notes",
            windows_join(directory, BACKUP_FOLDER + "\\1"): b"the user's first file",
            windows_join(directory, "letters\\mine.txt"): b"the user's letter"}
    for path, data in mine.items():
        case.write(path, data)
    holder = case.start_holder(windows_join(directory, "Vok.hlp"))
    status = case.run("/S", "/LOG=C:\\failed.log", "/D=" + directory, keep_wine=True)
    holder.release()
    case.stop_wine()
    case.check(status == 2, "the install with a member in use gives status 2 (got %s)" % status)
    for path, data in mine.items():
        case.check(case.read(path) == data, "%s stays after the rollback" % path)
    status = case.run("/S", "/LOG=C:\\first.log", "/D=" + directory)
    case.check(status == 0, "the install gives status 0 (got %s)" % status)
    case.check(case.read(windows_join(directory, "notes.txt")) is None,
               "nothing of the user's folder is moved into the installation")
    for path, data in mine.items():
        case.check(case.read(path) == data, "%s stays after the install" % path)
    write_second_version(case)
    status = case.run("/S", "/LOG=C:\\second.log", "/D=" + directory)
    case.check(status == 0, "the reinstall gives status 0 (got %s)" % status)
    case.check(case.read(windows_join(directory, "NEW.TXT")) == b"new in version 2",
               "the reinstall installs the new version")
    for path, data in mine.items():
        case.check(case.read(path) == data, "%s stays after the reinstall" % path)
    status = case.run("-remove", "/S", "/LOG=C:\\uninstall.log")
    case.check(status == 0, "the uninstall gives status 0 (got %s)" % status)
    for path, data in mine.items():
        case.check(case.read(path) == data, "%s stays after the uninstall" % path)


def case_user_file_named_backup(case):
    """A file of the user's named $VOKBAK in the installation directory:
    the install and a reinstall succeed beside it, leave it byte for byte
    and leave no backup folder of their own."""
    case.write_distribution()
    directory = r"C:\Program Files\Vok"
    mine = windows_join(directory, BACKUP_FOLDER)
    case.write(mine, b"a file of the user's")
    status = case.run("/S", "/LOG=C:\\first.log", "/D=" + directory)
    case.check(status == 0, "the install gives status 0 (got %s)" % status)
    check_installed(case, directory, case.log_lines(r"C:\first.log"))
    write_second_version(case)
    status = case.run("/S", "/LOG=C:\\second.log", "/D=" + directory)
    case.check(status == 0, "the reinstall gives status 0 (got %s)" % status)
    case.check(case.read(windows_join(directory, "NEW.TXT")) == b"new in version 2",
               "the reinstall installs the new version")
    case.check(case.read(mine) == b"a file of the user's", "the user's file stays")
    left = [name for name in os.listdir(case.host(directory))
            if name.upper().startswith(BACKUP_FOLDER) and name != BACKUP_FOLDER]
    case.check(left == [], "no backup folder stays (left: %s)" % left)


def case_built_distribution(case):
    """The whole install and removal of build-win/dist (scenarios_distribution.py)."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import scenarios_distribution
    scenarios_distribution.silent_case(case)


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: silent_test.py SETUP.EXE HOLD_FILE.EXE WORK_ROOT CASE")
    setup, hold_file, root, name = sys.argv[1:]
    action = globals().get("case_" + name)
    if action is None:
        sys.exit("no case %s" % name)
    case = Case(os.path.abspath(setup), os.path.abspath(hold_file), os.path.abspath(root), name)
    case.prepare()
    try:
        action(case)
    except Skip as reason:
        print("skipped: %s" % reason)
        return SKIP_STATUS
    except Exception:
        case.failures += 1
        raise
    finally:
        # The wineserver first: its processes may hold files on the drives.
        case.stop_wine()
        for cleanup in reversed(case.cleanups):
            cleanup()
    print("%s: %d checks failed" % (name, case.failures))
    if case.failures == 0:
        shutil.rmtree(case.prefix, ignore_errors=True)
    return 1 if case.failures else 0


if __name__ == "__main__":
    sys.exit(main())
