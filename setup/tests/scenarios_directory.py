"""Folders on drive C: for the GUI scenarios of the install-directory page.

The names are those of scenario_directory.cpp.  The directory of 259
characters is made from Linux, where no path length limit of the Windows
calls applies.
"""
import os
import zipfile


def drive_c(work):
    return os.path.join(work, "prefix", "drive_c")


def make(work, *parts, files=()):
    path = os.path.join(drive_c(work), *parts)
    os.makedirs(path, exist_ok=True)
    for name in files:
        with open(os.path.join(path, name), "wb") as f:
            f.write(b"earlier installation\r\n")
    return path


def prepare_next(work):
    # Next leads to the copying page, which installs this archive: a
    # distribution whose SETUP.FIL is whole shows no failure box there.  No
    # member is a file that marks an installation (VOK.EXE, PHONEBK), so
    # that a directory installed into by one case is still new to the next.
    with zipfile.ZipFile(os.path.join(work, "dist", "SETUP.FIL"), "w") as archive:
        archive.writestr("Readme.txt", b"Read me first.\r\n" * 20)
        archive.writestr("order/Order.exe", b"MZ the order program\r\n" * 10)
    # The earlier installation's directory holds no marker file, so that
    # typing it again (in other letter case) finds nothing there.
    make(work, "Old Vok", files=("VOK.INI",))
    make(work, "Vok Phonebook", files=("PHONEBK",))
    # C:\ + 200 + \ + 55 characters: 259 in all.
    make(work, "a" * 200, "b" * 55)


def prepare_proposal(work):
    make(work, "Old Vok", files=("VOK.INI",))


def prepare_browse(work):
    make(work, "Vok Tree", "Start Here")
