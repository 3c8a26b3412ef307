"""What the built Windows programs tell Windows about themselves, read back
from the files (tests/windows/pe_file.py), not from the resource scripts:

- SETUP.EXE imports only DLLs that Windows always loads from its own folder
  (known DLLs), so no DLL beside it can stand in for one at start; anything
  else is loaded at run time after the DLL search has been limited.
- The manifests: SETUP.EXE asks for administrator rights, names the Windows
  versions from Vista on, is system DPI aware and keeps the classic
  controls; kextra.exe and kexlist.exe run as invoker.
- The version resources: product VOK 4.05 by its maker, with each program's
  description.
- A signature exactly when the build was configured with a certificate.
- The shipped programs (the distribution's SETUP.EXE, kextra.exe and
  kexlist.exe) are stripped: no debugging section, no symbol table; and
  SETUP.EXE stays within its size limit.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)
from harness import check, run_module  # noqa: E402
from pe_file import RT_MANIFEST, PeFile  # noqa: E402

BUILD = os.environ.get("KEX_BUILD_DIR", "")
SETUP = os.path.join(BUILD, "setup", "SETUP.EXE")
SIGNED = os.environ.get("KEX_SIGNED") == "1"
# The distribution's copy, the one users receive.
SHIPPED_SETUP = os.path.join(BUILD, "dist", "SETUP.EXE")
# The limit of the shipped SETUP.EXE, its resources included: the 256 KiB
# that the program is built to stay within (cmake/size.cmake).
SETUP_SIZE_LIMIT = 256 * 1024

# DLLs in the known-DLL list of every Windows from Vista to 11 (and ntdll,
# which the system maps into every process itself): the loader takes them
# from the system folder whatever lies beside the program.  COMCTL32,
# UxTheme, VERSION and the like are not among them.
KNOWN_DLLS = {"ntdll.dll", "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll",
              "shell32.dll", "ole32.dll", "oleaut32.dll", "msvcrt.dll", "shlwapi.dll",
              "comdlg32.dll", "imm32.dll", "rpcrt4.dll", "ws2_32.dll"}

SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Windows Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and 11
}

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
WINDOWS_SETTINGS = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"

# Each program: (file below the build tree, execution level, description).
PROGRAMS = [
    (os.path.join("setup", "SETUP.EXE"), "requireAdministrator", "VOK Setup", "SETUP.EXE"),
    ("kextra.exe", "asInvoker", "kextra ZIP extraction engine", "kextra.exe"),
    ("kexlist.exe", "asInvoker", "kextra ZIP extraction engine", "kextra.exe"),
]


def manifest(pe, name):
    data = pe.resource(RT_MANIFEST, 1)
    check(data is not None, "%s has no application manifest (resource 24, id 1)" % name)
    return ElementTree.fromstring(data)


def test_setup_imports_only_known_dlls():
    pe = PeFile(SETUP)
    found = {name.lower() for name in pe.imports()}
    check("kernel32.dll" in found, "no import table read from SETUP.EXE: %s" % sorted(found))
    check(found <= KNOWN_DLLS, "SETUP.EXE imports DLLs that may come from its folder: %s"
          % sorted(found - KNOWN_DLLS))


def test_execution_levels_and_supported_systems():
    for name, level, _, _ in PROGRAMS:
        root = manifest(PeFile(os.path.join(BUILD, name)), name)
        check(root.tag == ASM_V1 + "assembly", "%s: manifest root %s" % (name, root.tag))
        levels = root.findall(".//%srequestedExecutionLevel" % ASM_V3)
        check(len(levels) == 1, "%s: %d execution levels" % (name, len(levels)))
        check(levels[0].get("level") == level and levels[0].get("uiAccess") == "false",
              "%s: execution level %s" % (name, levels[0].attrib))
        systems = {e.get("Id") for e in root.findall(".//%ssupportedOS" % COMPATIBILITY)}
        check(systems == SUPPORTED_OS, "%s: supported systems %s" % (name, sorted(systems)))


def test_setup_is_system_dpi_aware_with_classic_controls():
    root = manifest(PeFile(SETUP), "SETUP.EXE")
    aware = root.findall(".//%sdpiAware" % WINDOWS_SETTINGS)
    check([e.text for e in aware] == ["true"], "dpiAware: %s" % [e.text for e in aware])
    check(not root.findall(".//%sdpiAwareness" % WINDOWS_SETTINGS),
          "a dpiAwareness element would override dpiAware on Windows 10")
    dependencies = [e.get("name") for e in root.findall(".//%sdependentAssembly/%sassemblyIdentity"
                                                        % (ASM_V1, ASM_V1))]
    check(not dependencies, "SETUP.EXE depends on %s (the themed controls are untested)"
          % dependencies)


def test_version_resources():
    for name, _, description, file_name in PROGRAMS:
        info = PeFile(os.path.join(BUILD, name)).version_info()
        check(info is not None, "%s has no version resource" % name)
        fixed, strings, translations = info
        check(fixed["file_version"] == (4, 5, 0, 0) and fixed["product_version"] == (4, 5, 0, 0),
              "%s: numeric versions %s" % (name, fixed))
        check(fixed["file_type"] == 1, "%s: file type %d, not an application"
              % (name, fixed["file_type"]))
        check(translations == [(0x0409, 1252)], "%s: translations %s" % (name, translations))
        check(list(strings) == ["040904E4"], "%s: string blocks %s" % (name, list(strings)))
        values = strings["040904E4"]
        expected = {"CompanyName": "Norvik Innovative Software", "ProductName": "VOK",
                    "ProductVersion": "4.05", "FileVersion": "4.05",
                    "FileDescription": description, "OriginalFilename": file_name}
        for key, value in expected.items():
            check(values.get(key) == value, "%s: %s is %r, not %r"
                  % (name, key, values.get(key), value))


def test_signed_exactly_when_configured():
    check(PeFile(SHIPPED_SETUP).data == PeFile(SETUP).data,
          "the distribution's SETUP.EXE is not the build's (signed) one")
    size = PeFile(SHIPPED_SETUP).signature_size()
    if SIGNED:
        check(size > 0, "the build names a certificate but SETUP.EXE carries no signature")
    else:
        check(size == 0, "SETUP.EXE carries %d bytes of signature without a certificate" % size)
    # The distribution carries the program as signed (or not) by the build.
    distributed = os.path.join(BUILD, "dist", "SETUP.EXE")
    check(os.path.isfile(distributed), "%s was not assembled" % distributed)
    with open(SETUP, "rb") as built, open(distributed, "rb") as copy:
        check(built.read() == copy.read(), "the distribution's SETUP.EXE differs from the build's")
    for name in ("kextra.exe", "kexlist.exe"):
        check(PeFile(os.path.join(BUILD, name)).signature_size() == 0, "%s is signed" % name)


def debugging_sections(pe):
    """Names of the sections a debugger or a symbol lookup reads.  In an
    image, names longer than eight bytes (.debug_info and the like) are
    stored as "/N", an offset into the string table of the symbols."""
    return [name for name, _, _, _, _ in pe.sections
            if name.startswith(".debug") or name.startswith("/") or name == ".stab"]


def test_shipped_programs_are_stripped():
    for path in (SHIPPED_SETUP, os.path.join(BUILD, "kextra.exe"),
                 os.path.join(BUILD, "kexlist.exe")):
        pe = PeFile(path)
        check(pe.sections, "%s: no sections read" % path)
        found = debugging_sections(pe)
        check(not found, "%s carries debugging sections: %s" % (path, found))
        check(pe.symbol_table == (0, 0), "%s carries a symbol table (offset %#x, %d symbols)"
              % ((path,) + pe.symbol_table))


def test_shipped_setup_is_within_its_size_limit():
    size = os.path.getsize(SHIPPED_SETUP)
    check(size <= SETUP_SIZE_LIMIT, "the shipped SETUP.EXE has %d bytes, more than %d"
          % (size, SETUP_SIZE_LIMIT))


if __name__ == "__main__":
    run_module(globals())
