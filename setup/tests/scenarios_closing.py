"""Linux side of the closing-page scenarios: a small SETUP.FIL for the
install transaction that leads to the advertisement and finish pages (and,
in install_and_remove, to the uninstall)."""
import os
import zipfile

# Members of the test archive: name -> content.
MEMBERS = {
    "Vok.exe": b"MZ the terminal program\r\n" * 40,
    "Readme.txt": b"Read me first.\r\n" * 20,
    "order/Order.exe": b"MZ the order program\r\n" * 10,
    "PHONEBK": b"[Phonebook]\r\n",
}


def prepare(work):
    path = os.path.join(work, "dist", "SETUP.FIL")
    with zipfile.ZipFile(path, "w") as archive:
        for index, (name, data) in enumerate(sorted(MEMBERS.items())):
            method = zipfile.ZIP_DEFLATED if index % 2 else zipfile.ZIP_STORED
            archive.writestr(name, data, compress_type=method)
