#!/usr/bin/env python3
"""Encryption benchmark: `kextra -tqq -P PASSWORD` against `7zz t -mmt1
-pPASSWORD` on the same large archives, written by 7-Zip under /tmp:

  aes256-deflate.zip    AES-256 around deflated members
  aes128-stored.zip     AES-128 around stored members (the cipher alone)
  zipcrypto-deflate.zip the traditional cipher around deflated members
  zipcrypto-stored.zip  the traditional cipher around stored members

The content (about 200 MB: text-like lines and less compressible bytes, in
20 members) is made once from a fixed seed.  The programs take turns, each
`runs` times (default 5); the script checks once that every run reports
success, then prints the median wall time, the throughput in MB/s of
output and kextra's ratio to 7-Zip (kextra / 7-Zip; below 1 is faster).
The goal: at most 1.0.

    python3 bench/encryption_bench.py [path/to/kextra] [runs]
"""
import os
import random
import shutil
import statistics
import subprocess
import sys

from timing import kextra_and_runs, timed_capture

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.join("/tmp", "kextra-encryption-bench")
PASSWORD = "bench-Passw0rd"
MEMBERS = 20
MEMBER_SIZE = 10 * 1000 * 1000


def make_content():
    source = os.path.join(WORK, "content")
    if os.path.isdir(source) and len(os.listdir(source)) == MEMBERS:
        return source
    shutil.rmtree(source, ignore_errors=True)
    os.makedirs(source)
    rng = random.Random(24)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(2000)]
    for i in range(MEMBERS):
        if i % 4 == 3:
            data = rng.randbytes(MEMBER_SIZE // 2) * 2
        else:
            lines = []
            size = 0
            while size < MEMBER_SIZE:
                line = b" ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + b"\n"
                lines.append(line)
                size += len(line)
            data = b"".join(lines)[:MEMBER_SIZE]
        with open(os.path.join(source, "member%02d.txt" % i), "wb") as f:
            f.write(data)
    return source


def make_archive(source, name, method, level):
    path = os.path.join(WORK, name)
    if not os.path.exists(path):
        subprocess.run(["7zz", "a", "-tzip", "-mmt1", "-p" + PASSWORD, "-mem=" + method, level,
                        path + ".part", "."], cwd=source, check=True,
                       stdout=subprocess.DEVNULL)
        os.rename(path + ".part", path)
    return path


def main():
    kextra, runs = kextra_and_runs(("7zz",))
    seven = shutil.which("7zz")
    os.makedirs(WORK, exist_ok=True)
    source = make_content()
    output_bytes = MEMBERS * MEMBER_SIZE
    archives = [("aes256-deflate.zip", "AES256", "-mx1"), ("aes128-stored.zip", "AES128", "-mx0"),
                ("zipcrypto-deflate.zip", "ZipCrypto", "-mx1"),
                ("zipcrypto-stored.zip", "ZipCrypto", "-mx0")]
    print("%-22s %-28s %10s %10s %8s" % ("archive", "program", "median s", "MB/s", "ratio"))
    for name, method, level in archives:
        path = make_archive(source, name, method, level)
        programs = [("kextra -tqq -P", [kextra, "-tqq", "-P", PASSWORD, path]),
                    ("7zz t -mmt1 -p", [seven, "t", "-mmt1", "-p" + PASSWORD, path])]
        times = {label: [] for label, _ in programs}
        for run in range(runs):
            for label, command in programs:
                seconds, proc = timed_capture(command, stdin=subprocess.DEVNULL)
                if run == 0 and proc.returncode != 0:
                    sys.exit("%s on %s failed (status %d):\n%s" % (
                        label, name, proc.returncode, proc.stderr.decode("latin-1")))
                times[label].append(seconds)
        base = statistics.median(times["kextra -tqq -P"])
        peer = statistics.median(times["7zz t -mmt1 -p"])
        print("%-22s %-28s %10.3f %10.1f %8s" % (name, "kextra -tqq -P", base,
                                                  output_bytes / base / 1e6, ""))
        print("%-22s %-28s %10.3f %10.1f %8.2f" % (name, "7zz t -mmt1 -p", peer,
                                                    output_bytes / peer / 1e6, base / peer))


if __name__ == "__main__":
    main()
