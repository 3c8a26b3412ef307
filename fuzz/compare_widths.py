#!/usr/bin/env python3
"""Compares the decoders built with the native bit-buffer widths and with
the 32-bit ones (KEX_NARROW_BIT_BUFFERS) on raw-stream inputs of the decoder
fuzz targets: every input must give the same status, the same output bytes
and the same messages in both.

    compare_widths.py --wide DIR --narrow DIR [--sample N] [--variants]
                      [--seed-corpus] TARGET=PATH ...

DIR is the fuzz/ directory of a build with its replay_TARGET programs; each
TARGET=PATH names a file or directory of inputs of that target (inflate,
explode, unshrink, unreduce), PATH may be given several times.  --sample N
takes at most N of a target's inputs, spread evenly over them in name order;
--variants adds, for each input taken, copies that end early, carry
trailing zero bytes in the member's data, or have one byte changed, where
the widths' end-of-data and damaged-data paths part; --seed-corpus adds the
seed corpus of every target, made by make_corpus.py.  Prints per target the
number of inputs compared and every difference; the status is 1 when there
is one, 77 when a build's programs are missing (with the reason).
"""
import argparse
import os
import subprocess
import sys
import tempfile

TARGETS = ("inflate", "explode", "unshrink", "unreduce")
HERE = os.path.dirname(os.path.abspath(__file__))
HEAD = 9  # see codec_input.h: flags, uncompressed size, compressed size


def inputs_of(paths):
    files = []
    for path in paths:
        if os.path.isdir(path):
            for root, dirs, names in os.walk(path):
                dirs.sort()
                files.extend(os.path.join(root, n) for n in sorted(names) if not n.startswith("."))
        elif os.path.isfile(path):
            files.append(path)
    return files


def spread(files, limit):
    if limit is None or len(files) <= limit:
        return files
    return [files[i * len(files) // limit] for i in range(limit)]


def with_compressed_size(data, size):
    return data[:5] + size.to_bytes(4, "little") + data[HEAD:]


def variants(data):
    """Damaged and padded copies of one input, deterministic."""
    if len(data) < HEAD:
        return []
    stream = data[HEAD:]
    out = []
    for cut in sorted({len(stream) // 2, max(len(stream) - 1, 0), max(len(stream) - 5, 0)}):
        out.append(with_compressed_size(data[:HEAD] + stream[:cut], cut))
    for extra in (1, 2, 7):
        out.append(with_compressed_size(data + bytes(extra), len(stream) + extra))
    seed = sum(stream[:64]) + len(stream)
    for k in range(3):
        if not stream:
            break
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        at = seed % len(stream)
        changed = bytearray(data)
        changed[HEAD + at] ^= 1 << (seed >> 16) % 8
        out.append(bytes(changed))
    return out


def outcomes(program, paths):
    run = subprocess.run([program, "--outcomes"] + paths, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, universal_newlines=True)
    if run.returncode != 0:
        tail = "\n".join(run.stderr.splitlines()[-15:])
        sys.exit("%s failed (status %d):\n%s" % (program, run.returncode, tail))
    return run.stdout.splitlines()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wide", required=True)
    parser.add_argument("--narrow", required=True)
    parser.add_argument("--sample", type=int)
    parser.add_argument("--variants", action="store_true")
    parser.add_argument("--seed-corpus", action="store_true",
                        help="add the seed corpus of make_corpus.py for every target")
    parser.add_argument("sources", nargs="*", metavar="TARGET=PATH")
    args = parser.parse_args()

    sources = {}
    for source in args.sources:
        target, _, path = source.partition("=")
        if target not in TARGETS or not path:
            parser.error("not TARGET=PATH with a decoder target: " + source)
        sources.setdefault(target, []).append(path)
    for build in (args.wide, args.narrow):
        for target in TARGETS if args.seed_corpus else sources:
            program = os.path.join(build, "replay_" + target)
            if not os.access(program, os.X_OK):
                print("skipped: no %s (build that tree first)" % program)
                return 77

    status = 0
    total = 0
    with tempfile.TemporaryDirectory(prefix="kex-widths-") as scratch:
        if args.seed_corpus:
            seeds = os.path.join(scratch, "seeds")
            subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), seeds],
                           stdout=subprocess.DEVNULL, check=True)
            for target in TARGETS:
                sources.setdefault(target, []).append(os.path.join(seeds, target))
        for target in TARGETS:
            if target not in sources:
                continue
            files = spread(inputs_of(sources[target]), args.sample)
            if args.sample is not None or args.variants:
                # The inputs taken and their variants, in a directory of
                # their own that both programs replay in the same order.
                folder = os.path.join(scratch, "compared", target)
                os.makedirs(folder)
                for i, path in enumerate(files):
                    with open(path, "rb") as f:
                        data = f.read()
                    copies = [data] + (variants(data) if args.variants else [])
                    for k, copy in enumerate(copies):
                        with open(os.path.join(folder, "%05d-%02d" % (i, k)), "wb") as f:
                            f.write(copy)
                paths = [folder]
            else:
                paths = sources[target]
            if not inputs_of(paths):
                print("%-9s no inputs" % target)
                status = 1
                continue
            wide = outcomes(os.path.join(args.wide, "replay_" + target), paths)
            narrow = outcomes(os.path.join(args.narrow, "replay_" + target), paths)
            differences = [(a, b) for a, b in zip(wide, narrow) if a != b]
            if len(wide) != len(narrow):
                differences.append(("%d outcomes" % len(wide), "%d outcomes" % len(narrow)))
            total += len(wide)
            print("%-9s %6d inputs compared, %d differences" % (target, len(wide),
                                                               len(differences)))
            for a, b in differences[:20]:
                print("  native: %s\n  32-bit: %s" % (a, b))
            if differences:
                status = 1
    print("%d inputs compared in all" % total)
    return status


if __name__ == "__main__":
    sys.exit(main())
