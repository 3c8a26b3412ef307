"""The distributions and checks of the GUI scenarios of scenario_honest.cpp.

honest_cancel_copy: a payload of many small members, so that the copy is
still under way when the driver cancels it; its last member DATA/zz_last.bin
is held open by the driver.  The check: nothing of the installation stays.

honest_uninstall_in_use: a small payload, installed silently by the driver
before it holds Vok.exe open and uninstalls.

honest_disk_full: a small drive E: (a tmpfs that runs out of file entries
while bytes are still free, mapped in the prefix's dosdevices), unmounted
by gui_test.sh when the test ends.  Without the right to mount, the drive is
missing and the driver skips the scenario.
"""
import os
import re
import subprocess
import zipfile

UNINSTALL_KEY = r"software\\microsoft\\windows\\currentversion\\uninstall\\vok4"
GROUP = os.path.join("Microsoft", "Windows", "Start Menu", "Programs", "VOK Terminal")
MANY_MEMBERS = 1500


def write_archive(work, members):
    with zipfile.ZipFile(os.path.join(work, "dist", "SETUP.FIL"), "w") as archive:
        for name, data in members:
            archive.writestr(name, data, compress_type=zipfile.ZIP_DEFLATED)


def prepare_cancel_copy(work):
    members = [("Vok.exe", b"MZ vok program " * 400), ("Readme.txt", b"VOK\r\n" * 200)]
    members += [("DATA/file%04d.bin" % n, (b"%04d " % n) * 400) for n in range(MANY_MEMBERS)]
    members.append(("DATA/zz_last.bin", b"the last member"))
    write_archive(work, members)


def prepare_disk_full(work):
    members = [("Vok.exe", b"MZ vok program " * 400)]
    members += [("DATA/blob%02d.bin" % n, bytes([n]) * 2000) for n in range(1, 41)]
    write_archive(work, members)
    point = os.path.join(work, "drive_e")
    os.makedirs(point, exist_ok=True)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8m,nr_inodes=24,mode=0777",
                              "tmpfs", point], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, check=False)
    if mounted.returncode != 0:
        print("# no small drive: %s" % mounted.stdout.decode(errors="replace").strip())
        os.rmdir(point)
        return
    os.symlink(point, os.path.join(work, "prefix", "dosdevices", "e:"))


def nothing_installed(work, directory_parts):
    prefix = os.path.join(work, "prefix")
    ok = True
    with open(os.path.join(prefix, "system.reg"), encoding="latin-1") as f:
        if re.search(r"^\[%s\]" % re.escape(UNINSTALL_KEY), f.read(), re.I | re.M):
            print("not ok - no uninstall entry stays")
            ok = False
    users = os.path.join(prefix, "drive_c", "users")
    for user in os.listdir(users):
        if os.path.isdir(os.path.join(users, user, "AppData", "Roaming", GROUP)):
            print("not ok - no Start-menu group stays")
            ok = False
    directory = os.path.join(prefix, "drive_c", *directory_parts)
    left = []
    for top, _, names in os.walk(directory):
        left += [os.path.relpath(os.path.join(top, n), directory) for n in names]
    # The driver's own file, held during the copy, is the only one there.
    left = [n for n in left if n != os.path.join("DATA", "zz_last.bin")]
    if left:
        print("not ok - nothing of the installation stays (%s)" % ", ".join(sorted(left)[:10]))
        ok = False
    log = os.path.join(prefix, "drive_c", "honest.log")
    text = open(log, encoding="latin-1").read() if os.path.exists(log) else ""
    if not re.search(r"rolled back", text):
        print("not ok - log: the rollback")
        ok = False
    if ok:
        print("ok - nothing of the installation stays")
    return ok


def check_cancel_copy(work):
    return nothing_installed(work, ["VokCancel"])


def check_disk_full(work):
    if not os.path.isdir(os.path.join(work, "drive_e")):
        return True
    return nothing_installed(work, ["no such folder"])


def prepare_uninstall_in_use(work):
    write_archive(work, [("Vok.exe", b"MZ vok program " * 400), ("Vok.hlp", b"help " * 3000),
                         ("PHONEBK", b"Norvik BBS;555-0100\r\n")])


PREPARE = {"honest_cancel_copy": prepare_cancel_copy, "honest_disk_full": prepare_disk_full,
           "honest_uninstall_in_use": prepare_uninstall_in_use}
CHECK = {"honest_cancel_copy": check_cancel_copy, "honest_disk_full": check_disk_full}
