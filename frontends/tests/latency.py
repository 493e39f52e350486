#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The latency a user feels, measured (not a test): for each key of the
letters of a typed set, the time from sending the key event over D-Bus to
receiving the candidate update it causes, through fcitx5 or IBus with the
build tree's front end. Prints the median and the 99th percentile.

    latency.py fcitx5|ibus BUILD SET.tsv [PHRASES]   # PHRASES: first N lines, default 300
"""

import os
import statistics
import subprocess
import sys
import time

import fcitx5client
import harness
import ibusclient

KEY_ESCAPE = 0xFF1B
PAGE_SIZE = 9


def start(framework, build, home):
    system_dict = os.path.join(build, "data", "system.dict")
    user_dict = home.path("data", "morvane", "user.dict")
    if framework == "fcitx5":
        fcitx5client.write_config(home, system_dict, user_dict, PAGE_SIZE)
        libdir = subprocess.run(["pkg-config", "--variable=libdir", "Fcitx5Core"], check=True,
                                capture_output=True, text=True).stdout.strip()
        fcitx = fcitx5client.Fcitx5(home, os.path.join(build, "frontends", "fcitx5", "addon"),
                                    os.path.join(build, "frontends", "fcitx5", "share"),
                                    os.path.join(libdir, "fcitx5"))
        return fcitx, fcitx.input_context()
    ibusclient.write_config(home, system_dict, user_dict, PAGE_SIZE)
    daemon = ibusclient.IBusDaemon(home, os.path.join(build, "frontends", "ibus", "component"))
    return daemon, daemon.input_context(lambda: False)


def measure(client, letters):
    """Seconds from each letter's key event to the candidate update."""
    times = []
    for ch in letters:
        updates = client.panel_updates
        begin = time.perf_counter()
        client.key(ord(ch))
        harness.wait_until(lambda: client.panel_updates > updates, f"the update after {ch!r}",
                           idle_sleep=0)
        times.append(time.perf_counter() - begin)
        client.release(ord(ch))
    client.press(KEY_ESCAPE)
    harness.wait_until(lambda: not client.candidates, "the composition to go")
    return times


def percentile(sorted_values, fraction):
    return sorted_values[min(len(sorted_values) - 1, int(fraction * len(sorted_values)))]


def main():
    if len(sys.argv) not in (4, 5) or sys.argv[1] not in ("fcitx5", "ibus"):
        sys.exit(__doc__)
    framework, build, set_path = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    count = int(sys.argv[4]) if len(sys.argv) == 5 else 300
    with open(set_path, encoding="utf-8") as lines:
        phrases = [line.split("\t")[0] for line in lines if line.strip()][:count]
    home = harness.PrivateHome()
    bus = harness.SessionBus(home)
    framework_process, client = start(framework, build, home)
    try:
        times = sorted(t for letters in phrases for t in measure(client, letters))
    finally:
        framework_process.stop()
        bus.stop()
        home.close()
    print(f"{framework}: {len(phrases)} phrases, {len(times)} keys, key event to candidate "
          f"update: median {statistics.median(times) * 1e3:.3f} ms, "
          f"p99 {percentile(times, 0.99) * 1e3:.3f} ms, max {times[-1] * 1e3:.3f} ms")


if __name__ == "__main__":
    main()
