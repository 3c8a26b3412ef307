"""kextra as a Linux tool: `cmake --install` and the Debian package.

The installation into a DESTDIR and the package made by CPack hold exactly
kextra, kexlist as a symbolic link to it and the two compressed manual
pages; the installed programs run, kexlist in its report mode.  The manual
pages format without warnings and name every option of the usage texts and
every exit status of the engine.
"""
import gzip
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from harness import KEXTRA, TempDir, check, dos_style_archive, run_module, write_file  # noqa: E402

TOP = os.path.normpath(os.path.join(HERE, "..", ".."))
BUILD = os.environ.get("KEX_BUILD_DIR", os.path.dirname(KEXTRA))
CMAKE = os.environ.get("KEX_CMAKE", "cmake")
CPACK = os.environ.get("KEX_CPACK", "cpack")
MAN = os.path.join(TOP, "tools", "man")
FILES = ["usr/bin/kexlist", "usr/bin/kextra", "usr/share/man/man1/kexlist.1.gz",
         "usr/share/man/man1/kextra.1.gz"]


def run(command, **kw):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300,
                            **kw)
    check(result.returncode == 0, "%s: status %d\n%s%s" % (
        " ".join(command), result.returncode, result.stdout.decode(), result.stderr.decode()))
    return result.stdout


def files_below(root):
    found = []
    for directory, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(directory, n), root) for n in names]
    return sorted(found)


def check_installed_tree(root):
    """ROOT holds the installed files, and its programs work."""
    check(files_below(root) == FILES, "installed: %s" % files_below(root))
    kextra = os.path.join(root, "usr/bin/kextra")
    kexlist = os.path.join(root, "usr/bin/kexlist")
    check(os.path.isfile(kextra) and not os.path.islink(kextra) and os.access(kextra, os.X_OK),
          "kextra is not an executable file")
    check(os.readlink(kexlist) == "kextra", "kexlist links to %r" % os.readlink(kexlist))
    for page in ("kextra.1", "kexlist.1"):
        with gzip.open(os.path.join(root, "usr/share/man/man1", page + ".gz")) as f:
            check(f.read() == open(os.path.join(MAN, page), "rb").read(),
                  "installed %s differs from tools/man" % page)
    with TempDir() as d:
        archive = write_file(os.path.join(d, "DOS.ZIP"), dos_style_archive())
        # The link's name selects the report mode.
        names = run([kexlist, "-1", archive])
        check(names == run([KEXTRA, "-Z", "-1", archive]) and b"VOK.EXE\n" in names,
              "the installed kexlist does not report as kextra -Z:\n%s" % names.decode())
        check(run([kextra, "-tqq", archive]) == b"", "the installed kextra -tqq printed something")


def test_cmake_install_into_a_destdir():
    with TempDir() as d:
        run([CMAKE, "--install", BUILD, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=d))
        check_installed_tree(d)


def test_debian_package_holds_the_installed_files():
    with TempDir() as d:
        run([CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", d])
        packages = [n for n in os.listdir(d) if n.endswith(".deb")]
        check(len(packages) == 1, "cpack made %s" % packages)
        package = os.path.join(d, packages[0])
        listing = run(["dpkg-deb", "-c", package]).decode().splitlines()
        entries = sorted(line.split()[5].lstrip("./") for line in listing
                         if not line.split()[5].endswith("/"))
        check(entries == FILES, "dpkg-deb -c lists %s" % entries)
        check(any(line.startswith("l") and line.endswith("./usr/bin/kexlist -> kextra")
                  for line in listing), "kexlist is no link in the package:\n%s" % listing)
        fields = run(["dpkg-deb", "-f", package, "Package", "Version", "Section"]).decode()
        check(fields == "Package: kextra\nVersion: 5.1\nSection: utils\n", fields)
        depends = run(["dpkg-deb", "-f", package, "Depends"]).decode()
        check("libc6" in depends, "Depends: %s" % depends)
        unpacked = os.path.join(d, "root")
        run(["dpkg-deb", "-x", package, unpacked])
        check_installed_tree(unpacked)


def test_debian_package_depends_on_the_libcrypto_kextra_opens():
    """kextra opens libcrypto only when a WinZip AES member needs it, so the
    package's scan of the linked libraries does not see it: the package
    still depends on the package that ships it."""
    with open(KEXTRA, "rb") as f:
        names = set(re.findall(rb"libcrypto\.so\.[0-9][0-9.]*", f.read()))
    if len(names) != 1:
        return
    soname = names.pop().decode()
    owner = subprocess.run(["dpkg-query", "-S", "*/" + soname], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL).stdout.decode()
    packages = {line.split(":")[0] for line in owner.splitlines() if line}
    if not packages:
        return
    with TempDir() as d:
        run([CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", d])
        package = os.path.join(d, [n for n in os.listdir(d) if n.endswith(".deb")][0])
        depends = run(["dpkg-deb", "-f", package, "Depends"]).decode()
        named = {item.strip().split(" ")[0] for item in depends.split(",")}
        check(packages & named, "Depends: %s (libcrypto from %s)" % (depends, packages))


def usage_options(args):
    """The option letters that a usage text shows (as -X, two or three in a
    row for counted options such as -qq)."""
    text = subprocess.run([KEXTRA] + args, stdout=subprocess.PIPE).stdout.decode()
    return set(re.findall(r"(?<![\w-])-([A-Za-z0-9$])", text))


def man_entries(page):
    """The option letters that a manual page describes in a .TP entry
    (.B \\-X, or .BI \\-X " argument")."""
    lines = open(os.path.join(MAN, page)).read().splitlines()
    return {m.group(1) for i, line in enumerate(lines[1:], 1) if lines[i - 1] == ".TP"
            for m in [re.match(r"\.BI? \\-(\S)( |$)", line)] if m}


def exit_statuses(page):
    text = open(os.path.join(MAN, page)).read()
    section = text.split(".SH EXIT STATUS", 1)[1].split(".SH ", 1)[0]
    return set(int(n) for n in re.findall(r"^\.B (\d+)$", section, re.M))


def test_manual_pages_format_cleanly_and_cover_options_and_statuses():
    for page in ("kextra.1", "kexlist.1"):
        result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", os.path.join(MAN, page)],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        check(result.returncode == 0 and result.stderr == b"", "%s: %s" % (page, result.stderr))
    header = open(os.path.join(TOP, "engine", "engine.h")).read()
    statuses = set(int(n) for n in re.findall(r"\bST_[A-Z_]+ = (\d+)", header))
    check(len(statuses) > 5, "no statuses read from engine.h")
    for page, args in (("kextra.1", []), ("kexlist.1", ["-Z"])):
        missing = usage_options(args) - man_entries(page)
        check(not missing, "%s does not describe %s" % (page, sorted(missing)))
        check(exit_statuses(page) == statuses, "%s: exit statuses %s, engine %s" % (
            page, sorted(exit_statuses(page)), sorted(statuses)))


if __name__ == "__main__":
    run_module(globals())
