# SPDX-License-Identifier: MIT
"""What the end-to-end tests of both front ends share: a private home and
D-Bus session, processes whose output goes to log files, waiting on the GLib
main loop for what the framework sends, and the library's own candidates
through the command-line host."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

from gi.repository import GLib

# How long to wait for an answer before the test fails. Nothing is measured:
# a healthy run gets every answer in milliseconds, a loaded machine may take
# seconds.
ANSWER_BOUND_SECONDS = 30


def require_program(name):
    """The path of an installed program; a missing one fails the test."""
    path = shutil.which(name)
    if path is None:
        raise AssertionError(f"{name} is not installed (scripts/bootstrap.sh installs it)")
    return path


def installed_system_dict():
    """The system dictionary of the installed library, as pkg-config names it."""
    return subprocess.run([require_program("pkg-config"), "--variable=systemdict", "morvane"],
                          check=True, capture_output=True, text=True).stdout.strip()


def wait_until(predicate, what, idle_sleep=0.002):
    """Runs the GLib main loop until predicate() is true, sleeping idle_sleep
    seconds whenever nothing is pending (0: spin, for measurements)."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + ANSWER_BOUND_SECONDS
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError(f"no answer: {what}")
        if not context.iteration(False) and idle_sleep:
            time.sleep(idle_sleep)


def drain():
    """Delivers whatever the main loop has pending."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def settings_lines(system_dict, user_dict, page_size, fuzzy, corrections):
    """The front end's settings as both frameworks' files write them (the
    keys are the same); without a system dictionary the default is used."""
    lines = (f"PageSize={page_size}\nUserDictionary={user_dict}\n"
             f"FuzzyPairs={fuzzy}\nCorrections={corrections}\n")
    if system_dict:
        lines += f"SystemDictionary={system_dict}\n"
    return lines


class KeyboardClient:
    """What a test does with an input context and sees of it. A subclass
    sends one key event with key(keysym, state, release) and fills commits,
    preedit, candidates and panel_updates from the framework's signals."""

    KEY_SHIFT_L = 0xFFE1
    STATE_SHIFT = 1

    def __init__(self):
        self.commits = []
        self.preedit = ""
        self.candidates = []
        self.panel_updates = 0

    def key(self, keysym, state=0, release=False):
        """Sends one key event; true when the input method took it."""
        raise NotImplementedError

    def release(self, keysym, state=0):
        self.key(keysym, state, release=True)

    def press(self, keysym, state=0):
        """Press and release; true when the press was taken."""
        taken = self.key(keysym, state)
        self.release(keysym, state)
        return taken

    def type(self, text):
        return [self.press(ord(ch)) for ch in text]

    def shift_alone(self):
        self.key(self.KEY_SHIFT_L)
        self.key(self.KEY_SHIFT_L, self.STATE_SHIFT, release=True)

    def wait_commits(self, count):
        wait_until(lambda: len(self.commits) >= count, f"{count} commit(s)")
        return self.commits


class PrivateHome:
    """A home folder with its own XDG folders, removed at close()."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="morvane-frontend-")
        self.env = dict(os.environ)
        for var in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                    "GTK_IM_MODULE", "QT_IM_MODULE", "XMODIFIERS", "IBUS_ADDRESS"):
            self.env.pop(var, None)
        self.env["HOME"] = self.root
        for var, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                         ("XDG_STATE_HOME", "state"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_RUNTIME_DIR", "runtime")):
            self.env[var] = self.path(sub)
            os.makedirs(self.env[var], mode=0o700, exist_ok=True)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def write(self, relative, text):
        target = self.path(relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w", encoding="utf-8") as out:
            out.write(text)
        return target

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Process:
    """A child process in its own process group, its output in a log file."""

    def __init__(self, argv, env, log_path):
        self.log_path = log_path
        self.log = open(log_path, "ab")
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True)

    def running(self):
        return self.proc.poll() is None

    def group_running(self):
        """Whether a process of its group (its children too) still runs. An
        exited child whose parent is gone stays a zombie until the system
        reaps it: it counts as gone."""
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[2]) == self.proc.pid and fields[0] != "Z":
                return True
        return False

    def output(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, encoding="utf-8", errors="replace") as log:
            return log.read()

    def stop(self):
        if self.running():
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(ANSWER_BOUND_SECONDS)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.log.close()
        return self.proc.returncode


class SessionBus:
    """A private D-Bus session daemon; env carries its address."""

    def __init__(self, home):
        argv = [require_program("dbus-daemon"), "--session", "--nofork", "--print-address=1"]
        self.proc = subprocess.Popen(argv, env=home.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     start_new_session=True, text=True)
        self.address = self.proc.stdout.readline().strip()
        if not self.address:
            raise AssertionError("the private D-Bus session did not start")
        home.env["DBUS_SESSION_BUS_ADDRESS"] = self.address

    def stop(self):
        os.killpg(self.proc.pid, signal.SIGTERM)
        self.proc.wait()
        self.proc.stdout.close()


class Library:
    """The library's own answers, through the command-line host over the same
    system dictionary and an empty user dictionary of its own."""

    def __init__(self, cli, system_dict, page_size, home):
        self.argv = [cli, "search", "--json", "--sys-dict", system_dict,
                     "--user-dict", home.path("library-user.dict"),
                     "--page-size", str(page_size)]
        self.env = home.env

    def candidates(self, letters, page=0, options=()):
        """options: more arguments of the host, such as ["--fuzzy", "z=zh"]."""
        out = subprocess.run(self.argv + list(options) + ["--page", str(page), letters],
                             env=self.env, check=True, capture_output=True, text=True).stdout
        return json.loads(out.splitlines()[0])["candidates"]
