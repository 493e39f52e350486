#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Damages copies of a system dictionary at random and checks that two builds
of morvane-dict describe every copy alike: the same output and the same exit
status of `morvane-dict info`, so that a change to the loader can be shown to
refuse exactly the files it refused before (and with the same first failed
check).

    bench/compare_damaged.py REFERENCE_MORVANE_DICT MORVANE_DICT SYSTEM_DICT [COUNT] [SEED]

Each copy gets one kind of damage: a few bytes flipped anywhere, a byte
flipped among the first 64 KiB (the counts and the small sections), a
32-bit value overwritten, or the file cut short. The source line that a
failed engine check names is left out of the comparison. Exits non-zero on the first
copy the builds describe differently.
"""
import os
import random
import re
import subprocess
import sys
import tempfile


def damage(data, rng):
    data = bytearray(data)
    kind = rng.randrange(4)
    if kind == 0:
        for _ in range(rng.randint(1, 4)):
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
    elif kind == 1:
        data[rng.randrange(min(len(data), 65536))] ^= 1 << rng.randrange(8)
    elif kind == 2:
        at = rng.randrange(len(data) - 4)
        data[at:at + 4] = rng.getrandbits(32).to_bytes(4, "little")
    else:
        del data[rng.randrange(len(data)):]
    return bytes(data)


def describe(tool, path):
    run = subprocess.run([tool, "info", path], capture_output=True, text=True)
    # A failed engine check names its source line, which moves with any edit.
    unlined = [re.sub(r"(file \S+), line \d+", r"\1", text) for text in (run.stdout, run.stderr)]
    return (run.returncode, *unlined)


def main():
    if len(sys.argv) < 4:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    reference, tool, dictionary = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 500
    rng = random.Random(int(sys.argv[5]) if len(sys.argv) > 5 else 18)
    with open(dictionary, "rb") as f:
        original = f.read()
    refused = 0
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "damaged.dict")
        for n in range(count):
            with open(path, "wb") as f:
                f.write(damage(original, rng))
            before = describe(reference, path)
            after = describe(tool, path)
            if before != after:
                print(f"copy {n} described differently:\n{before}\n{after}", file=sys.stderr)
                return 1
            refused += before[0] != 0
    print(f"{count} damaged copies described alike ({refused} refused, {count - refused} opened)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
