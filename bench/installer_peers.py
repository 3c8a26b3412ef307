"""Other installers doing the setup's work, for bench/install_bench.py.

The same payload is installed silently under Wine by:

  ours       SETUP.EXE /S /D=DIR, removed by DIR\\setup.exe -remove /S
  NSIS zlib  an installer made by makensis (Debian's nsis) with zlib,
             run with /S /D=DIR, removed by its uninstaller /S _?=DIR
  NSIS LZMA  the same with solid LZMA compression
  MSI        a Windows Installer package made by wixl (Debian's wixl),
             installed by msiexec /i /qn, removed by msiexec /x /qn

Each does the same work: the payload's files into the directory, an
uninstall entry, and ten Start-menu links (ours: its nine links and an
Internet shortcut).  The runs take place in a Wine prefix of their own
(build-win/bench/peers/prefix, made once with wineboot) without a display,
with one wineserver kept for the whole run and ended at the end, taking the
installers in turns (every other round in the opposite order).  A peer
whose tool is missing is passed over with its reason.
"""
import os
import shutil
import statistics
import subprocess
import time

LINKS = 10
PRODUCT = "VOK Bench"


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Prefix:
    """The peers' Wine prefix and its environment."""

    def __init__(self, folder):
        self.folder = folder
        self.env = dict(os.environ, WINEPREFIX=folder, WINEARCH="win32", WINEDEBUG="-all")
        self.env.pop("DISPLAY", None)
        self.env.pop("WINELOADER", None)
        self.env.pop("WINESERVER", None)
        if not os.path.isfile(os.path.join(folder, "system.reg")):
            print("making the Wine prefix %s" % folder, flush=True)
            os.makedirs(folder, exist_ok=True)
            self.run(["wineboot", "-i"])
        subprocess.run(["wineserver", "-p"], env=self.env, check=False)
        self.run(["wine", "cmd", "/c", "exit"])

    def run(self, command, cwd=None):
        """Runs a command in the prefix; returns (seconds, status)."""
        started = time.perf_counter()
        status = subprocess.run(command, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        return time.perf_counter() - started, status

    def drive_c(self, *parts):
        return os.path.join(self.folder, "drive_c", *parts)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, check=False,
                       stderr=subprocess.DEVNULL)


def payload_files(payload):
    files = []
    for root, dirs, names in os.walk(payload):
        dirs.sort()
        for name in sorted(names):
            files.append(os.path.relpath(os.path.join(root, name), payload))
    return files


def nsis_script(payload, files, compressor, output):
    """An NSIS script installing the payload with an uninstall entry and
    ten links, and an uninstaller removing all of it."""
    key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VOKBench"
    lines = [
        "Unicode true",
        "SetCompressor /SOLID %s" % compressor if compressor == "lzma" else
        "SetCompressor %s" % compressor,
        'Name "%s"' % PRODUCT,
        'OutFile "%s"' % output,
        'InstallDir "$PROGRAMFILES\\VOKBench"',
        "RequestExecutionLevel admin",
        "SilentInstall silent",
        "Section",
        'SetOutPath "$INSTDIR"',
        'File /r "%s/*"' % payload,
        'WriteUninstaller "$INSTDIR\\uninstall.exe"',
        'WriteRegStr HKLM "%s" "DisplayName" "%s"' % (key, PRODUCT),
        'WriteRegStr HKLM "%s" "UninstallString" "$\\"$INSTDIR\\uninstall.exe$\\""' % key,
        'WriteRegStr HKLM "%s" "InstallLocation" "$INSTDIR"' % key,
        'CreateDirectory "$SMPROGRAMS\\%s"' % PRODUCT,
    ]
    for i, name in enumerate(files[:LINKS]):
        lines.append('CreateShortCut "$SMPROGRAMS\\%s\\Link %d.lnk" "$INSTDIR\\%s"' % (
            PRODUCT, i, name.replace("/", "\\")))
    lines += [
        "SectionEnd",
        "Section Uninstall",
        'RMDir /r "$SMPROGRAMS\\%s"' % PRODUCT,
        'DeleteRegKey HKLM "%s"' % key,
        'RMDir /r "$INSTDIR"',
        "SectionEnd",
    ]
    return "\n".join(lines) + "\n"


def wixl_source(files, fragment_group):
    """The package's main source: the directory, the ten links and the
    payload's component group (made by wixl-heat).  Windows Installer
    writes the uninstall entry itself."""
    shortcuts = "\n".join(
        '          <Shortcut Id="Link%d" Name="Link %d" Target="[INSTALLDIR]%s" '
        'WorkingDirectory="INSTALLDIR"/>' % (i, i, name.replace("/", "\\"))
        for i, name in enumerate(files[:LINKS]))
    return """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="%(product)s" Language="1033" Version="4.5.0.0"
           Manufacturer="Norvik Innovative Software" UpgradeCode="6B0E7A52-2F2C-4B49-8D4E-1F1D2A7C9E31">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="payload.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="VOKBenchMsi"/>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Directory Id="LinkFolder" Name="%(product)s MSI">
          <Component Id="Links" Guid="0F4C3B9E-7D21-4E8A-9C55-3A6B2D1E8F70">
%(shortcuts)s
            <RemoveFolder Id="LinkFolder" On="uninstall"/>
            <RegistryValue Root="HKCU" Key="Software\\VOKBench" Name="links" Type="integer"
                           Value="1" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Everything" Level="1">
      <ComponentGroupRef Id="%(group)s"/>
      <ComponentRef Id="Links"/>
    </Feature>
  </Product>
</Wix>
""" % {"product": PRODUCT, "shortcuts": shortcuts, "group": fragment_group}


def build_nsis(work, payload, files, compressor):
    if shutil.which("makensis") is None:
        return None, "makensis is missing (apt-get install nsis)"
    output = os.path.join(work, "nsis-%s.exe" % compressor)
    script = os.path.join(work, "bench-%s.nsi" % compressor)
    with open(script, "w") as f:
        f.write(nsis_script(os.path.abspath(payload), files, compressor, output))
    made = subprocess.run(["makensis", "-V1", script], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if made.returncode != 0 or not os.path.isfile(output):
        return None, "makensis failed: %s" % made.stdout[-500:]
    return output, None


def build_msi(work, payload, files):
    for tool in ("wixl", "wixl-heat"):
        if shutil.which(tool) is None:
            return None, "%s is missing (apt-get install wixl)" % tool
    listing = "".join(os.path.join(payload, name) + "\n" for name in files)
    fragment = os.path.join(work, "payload.wxs")
    heat = subprocess.run(["wixl-heat", "--prefix", payload.rstrip("/") + "/",
                           "--directory-ref", "INSTALLDIR", "--component-group", "Payload",
                           "--var", "var.Payload"], input=listing, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    if heat.returncode != 0:
        return None, "wixl-heat failed: %s" % heat.stderr[-500:]
    with open(fragment, "w") as f:
        f.write(heat.stdout)
    main = os.path.join(work, "bench.wxs")
    with open(main, "w") as f:
        f.write(wixl_source(files, "Payload"))
    output = os.path.join(work, "bench.msi")
    # wixl takes the files' sources relative to its working directory.
    made = subprocess.run(["wixl", "-D", "Payload=%s" % os.path.relpath(payload, work), "-o",
                           output, main, fragment], cwd=work, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if made.returncode != 0 or not os.path.isfile(output):
        return None, "wixl failed: %s" % made.stdout[-500:]
    return output, None


def compare(build, dist, payload, runs):
    """Times the installers in one run and prints their medians and their
    ratios to ours."""
    work = os.path.join(build, "bench", "peers")
    os.makedirs(work, exist_ok=True)
    files = payload_files(payload)
    shutil.copyfile(os.path.join(build, "setup", "SETUP.EXE"), os.path.join(dist, "SETUP.EXE"))

    # name -> (install command and its folder, uninstall command, the
    # installation's folder below drive C:)
    installers = {"ours": (["wine", "SETUP.EXE", "/S", "/D=C:\\bench\\vok"], dist,
                           ["wine", "C:\\bench\\vok\\setup.exe", "-remove", "/S"],
                           os.path.join("bench", "vok"))}
    skipped = []
    for compressor in ("zlib", "lzma"):
        name = "NSIS %s" % ("zlib" if compressor == "zlib" else "LZMA")
        program, reason = build_nsis(work, payload, files, compressor)
        if program is None:
            skipped.append((name, reason))
            continue
        installers[name] = (["wine", windows_path(program), "/S", "/D=C:\\bench\\nsis"], work,
                            ["wine", "C:\\bench\\nsis\\uninstall.exe", "/S",
                             "_?=C:\\bench\\nsis"], os.path.join("bench", "nsis"))
    package, reason = build_msi(work, payload, files)
    if package is None:
        skipped.append(("MSI", reason))
    else:
        installers["MSI"] = (["wine", "msiexec", "/i", windows_path(package), "/qn"], work,
                             ["wine", "msiexec", "/x", windows_path(package), "/qn"],
                             os.path.join("Program Files", "VOKBenchMsi"))
    for name, reason in skipped:
        print("  %-10s passed over: %s" % (name, reason))

    prefix = Prefix(os.path.join(work, "prefix"))
    try:
        installs = {name: [] for name in installers}
        removals = {name: [] for name in installers}
        names = list(installers)
        for run in range(runs + 1):
            for name in (names if run % 2 == 0 else names[::-1]):
                install, folder, uninstall, installed = installers[name]
                shutil.rmtree(prefix.drive_c(installed), ignore_errors=True)
                seconds, status = prefix.run(install, cwd=folder)
                count = sum(len(f) for _, _, f in os.walk(prefix.drive_c(installed)))
                if status != 0 or count < len(files):
                    print("  %-10s install: status %d, %d files in C:\\%s" % (
                        name, status, count, installed))
                removal, removal_status = prefix.run(uninstall, cwd=folder)
                if removal_status != 0:
                    print("  %-10s uninstall: status %d" % (name, removal_status))
                # The first round warms the caches and is not counted.
                if run > 0:
                    installs[name].append(seconds)
                    removals[name].append(removal)
                shutil.rmtree(prefix.drive_c(installed), ignore_errors=True)
    finally:
        prefix.close()

    ours_install = statistics.median(installs["ours"])
    ours_removal = statistics.median(removals["ours"])
    print("silent installs under Wine, %d runs each, in turns (medians; ratio to ours):" % runs)
    print("  %-10s %9s %7s %11s %7s" % ("installer", "install", "ratio", "uninstall", "ratio"))
    for name in installers:
        i, r = statistics.median(installs[name]), statistics.median(removals[name])
        print("  %-10s %8.2fs %7.2f %10.2fs %7.2f" % (name, i, i / ours_install, r,
                                                     r / ours_removal))
