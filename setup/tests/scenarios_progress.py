"""The distribution of the progress bar's GUI scenario (scenario_progress.cpp).

A small SETUP.FIL, so that a copying page that installs has something to
install before the driver sets the bar itself.
"""
import os
import zipfile


def prepare(work):
    with zipfile.ZipFile(os.path.join(work, "dist", "SETUP.FIL"), "w",
                         zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("Vok.exe", b"MZ" + bytes(2000))
        archive.writestr("Readme.txt", b"VOK\r\n" * 200)
