"""A failed write: the engine runs with a file-size limit (and SIGXFSZ
ignored, so writes past it fail instead of ending the process) and must ask
whether to go on; only a lower-case 'y' goes on, anything else, no answer
included, ends the run with status 50."""
import os
import resource
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import RUNNER, TempDir, check, expect, program, run_module, skip  # noqa: E402
from extract_archives import Member, write  # noqa: E402

LIMIT = 40000


def limited():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (LIMIT, LIMIT))


class Result:
    def __init__(self, proc):
        self.out, self.err, self.status = proc.stdout, proc.stderr, proc.returncode


def run_limited(args, cwd, stdin):
    proc = subprocess.run(RUNNER + [program()] + args, cwd=cwd, input=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limited,
                          timeout=60)
    return Result(proc)


def test_write_error_question():
    if RUNNER:
        skip("the file-size limit that makes the write fail is a POSIX one")
    big = bytes(range(256)) * 400  # 102400 bytes: the second block fails
    with TempDir() as d:
        write(os.path.join(d, "a.zip"), [Member("big.bin", big), Member("small.txt", b"small")])
        for label, answer in (("y", b"y\n"), ("Y", b"Y\n"), ("n", b"n\n"), ("none", b"")):
            root = os.path.join(d, "out_" + label)
            r = run_limited(["a.zip", "-d", root], d, answer)
            expect("write_error_" + label, r, replace={d: "TMP"})
            # Only 'y' goes on to the next member.
            check(os.path.exists(os.path.join(root, "small.txt")) == (label == "y"), label)
            check(os.path.getsize(os.path.join(root, "big.bin")) <= LIMIT)


if __name__ == "__main__":
    run_module(globals())
