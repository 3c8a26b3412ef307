"""Timing the 32-bit Windows build under Wine, for the benchmarks.

build-win/wine-run is what the tests use: it makes the build's own prefix on
first use, takes a lock, starts the wineserver and filters one Wine message
from standard error, which costs some 25 ms of shell and helper processes on
every call.  A benchmark calls it once to have the prefix and a lasting
wineserver, then starts the Wine loader itself with the same environment,
so that what is timed is Wine and the program.

Wine itself still needs tens of milliseconds to start a process (its
loader, the builtin system libraries, the server connection), time the
native program does not spend at all and that does not grow with the work.
start_up_command() gives a command that costs that much and hardly more:
kextra.exe testing an archive of one stored byte.  A benchmark times it alongside and
reports the ratio both as measured and less each side's start-up, which
is what the 32-bit code itself costs.
"""
import os
import shutil
import subprocess
import tempfile
import zipfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE_RUN = os.path.join(TOP, "build-win", "wine-run")


def write_tiny_archive(path):
    """An archive of one stored member of one byte: opening, listing and
    testing it is all the fixed work of a run."""
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("a", (1980, 1, 1, 0, 0, 0)), b"a")


def wine_environment():
    """The environment wine-run gives its programs, read from the script,
    with the prefix made and the wineserver running (it stays 30 seconds
    after its last program, so back-to-back runs keep it)."""
    if not os.access(WINE_RUN, os.X_OK):
        raise SystemExit("%s is missing: configure the Windows build first "
                         "(cmake --preset windows; scripts/test-windows.sh does it)" % WINE_RUN)
    subprocess.run([WINE_RUN, "cmd", "/c", "exit"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    env = dict(os.environ)
    for key in ("WINELOADER", "WINESERVER"):
        env.pop(key, None)
    with open(WINE_RUN) as script:
        for line in script:
            if line.startswith("export WINE"):
                key, _, value = line[len("export "):].strip().partition("=")
                env[key] = value.strip("'\"")
    return env


def wine_loader():
    """The Wine loader: Debian's `wine` is a shell script that picks the
    loader of the installed architecture; starting that loader directly
    saves the shell."""
    for path in ("/usr/lib/wine/wine", "/usr/lib/i386-linux-gnu/wine/wine"):
        if os.access(path, os.X_OK):
            return path
    found = shutil.which("wine")
    if found is None:
        raise SystemExit("wine is missing: scripts/install-deps.sh installs it")
    return found


class WineTiming:
    """Commands for one Windows program under Wine and its environment, and
    the start-up probes of it and of the native program."""

    def __init__(self, exe):
        self.exe = os.path.abspath(exe)
        self.env = wine_environment()
        self.loader = wine_loader()
        self.directory = tempfile.mkdtemp(prefix="kex-bench-wine-")
        self.tiny = os.path.join(self.directory, "tiny.zip")
        write_tiny_archive(self.tiny)

    def command(self, *arguments):
        return [self.loader, self.exe] + list(arguments)

    def start_up_command(self):
        return self.command("-tqq", self.tiny)

    def native_start_up_command(self, kextra):
        return [kextra, "-tqq", self.tiny]

    def close(self):
        shutil.rmtree(self.directory, ignore_errors=True)
