# SPDX-License-Identifier: MIT
"""A private ibus-daemon (no panel, no display) with the morvane engine, and
an input context on it created as an application's input module does."""

import os
import signal

import gi

gi.require_version("IBus", "1.0")
from gi.repository import Gio, GLib, IBus  # noqa: E402

import harness  # noqa: E402

KEY_ESCAPE = 0xFF1B


def write_config(home, system_dict, user_dict, page_size, fuzzy="", corrections=""):
    """The engine's settings file; without a system dictionary the engine
    uses its default."""
    home.write("config/morvane/ibus.conf", "[General]\n" + harness.settings_lines(
        system_dict, user_dict, page_size, fuzzy, corrections))


class IBusDaemon:
    """ibus-daemon on its own socket; the components from component_dir when
    given (the build tree), else from IBus's own folder (an installation)."""

    starts = 0

    def __init__(self, home, component_dir=None):
        env = dict(home.env)
        if component_dir:
            env["IBUS_COMPONENT_PATH"] = component_dir
        # A socket of its own for each start: a stopped daemon leaves its file.
        IBusDaemon.starts += 1
        self.socket = home.path("runtime", f"ibus-socket-{IBusDaemon.starts}")
        self.address = "unix:path=" + self.socket
        argv = [harness.require_program("ibus-daemon"), "--panel=disable",
                "--emoji-extension=disable", "--config=disable", "--cache=none",
                "--address=" + self.address, "--verbose"]
        self.process = harness.Process(argv, env, home.path("ibus-daemon.log"))
        self.connection = None
        try:
            harness.wait_until(self._connected, "ibus-daemon on its socket")
        except AssertionError:
            self.process.stop()
            raise

    def _connected(self):
        """Connects to the daemon once it listens. The connection is the
        test's own: the library's bus object is one for the whole process
        and would stay with the first daemon."""
        if not self.process.running():
            raise AssertionError("ibus-daemon exited:\n" + self.process.output())
        if not os.path.exists(self.socket):
            return False
        try:
            self.connection = Gio.DBusConnection.new_for_address_sync(
                self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
                Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        except GLib.Error:
            return False  # the socket is there, the daemon does not listen yet
        return True

    def engine_names(self):
        """The names of the engines the daemon knows from its components."""
        reply = self.connection.call_sync(
            "org.freedesktop.IBus", "/org/freedesktop/IBus", "org.freedesktop.DBus.Properties",
            "Get", GLib.Variant("(ss)", ("org.freedesktop.IBus", "Engines")), None,
            Gio.DBusCallFlags.NONE, -1, None)
        # Each engine is a serialized IBusEngineDesc whose third field is its name.
        return [str(engine[2]) for engine in reply.unpack()[0]]

    def input_context(self, engine_failed, engine="morvane"):
        reply = self.connection.call_sync(
            "org.freedesktop.IBus", "/org/freedesktop/IBus", "org.freedesktop.IBus",
            "CreateInputContext", GLib.Variant("(s)", ("morvane-e2e",)), None,
            Gio.DBusCallFlags.NONE, -1, None)
        context = IBus.InputContext.get_input_context(reply.unpack()[0], self.connection)
        return InputContext(context, engine, engine_failed)

    def stop(self):
        """Stops the daemon; the engine leaves when its bus goes, and writes
        its user dictionary back. True when the daemon was still running."""
        was_running = self.process.running()
        if self.connection is not None and not self.connection.is_closed():
            self.connection.close_sync(None)
        self.process.proc.send_signal(signal.SIGTERM)
        self.process.proc.wait(harness.ANSWER_BOUND_SECONDS)
        harness.wait_until(lambda: not self.process.group_running(), "the engine to leave")
        self.process.stop()
        return was_running


class InputContext(harness.KeyboardClient):
    """One focused input context with the engine set, recording what the
    daemon sends it."""

    def __init__(self, context, engine, engine_failed):
        super().__init__()
        self.engine_failed = engine_failed
        self.ic = context
        # The engine hands IBus one page at a time and pages itself.
        self.shows_page_buttons = False
        self.ic.connect("commit-text", lambda _ic, text: self.commits.append(text.get_text()))
        self.ic.connect("update-preedit-text", self._on_preedit)
        self.ic.connect("hide-preedit-text", lambda _ic: self._set_preedit(""))
        self.ic.connect("update-lookup-table", self._on_table)
        self.ic.connect("hide-lookup-table", lambda _ic: self._set_candidates([]))
        self.ic.set_capabilities(IBus.Capabilite.PREEDIT_TEXT | IBus.Capabilite.LOOKUP_TABLE |
                                 IBus.Capabilite.AUXILIARY_TEXT | IBus.Capabilite.FOCUS)
        self.ic.focus_in()
        self.ic.set_engine(engine)
        # The daemon starts the engine's process and makes its engine object
        # in the background: keys reach it once it takes them, or once it
        # has logged that it passes them through.
        harness.wait_until(lambda: self._engine_is(engine) and
                           (self.engine_failed() or self.press(ord("a"))),
                           f"engine {engine} to take keys")
        self.press(KEY_ESCAPE)
        harness.wait_until(lambda: self.preedit == "" and not self.candidates,
                           "the probe key's composition to go")
        self.commits.clear()

    def _engine_is(self, name):
        engine = self.ic.get_engine()
        return engine is not None and engine.get_name() == name

    def _set_preedit(self, text):
        self.preedit = text

    def _set_candidates(self, candidates):
        self.candidates = candidates

    def _on_preedit(self, _ic, text, _cursor, visible):
        self.preedit = text.get_text() if visible else ""

    def _on_table(self, _ic, table, visible):
        count = table.get_number_of_candidates() if visible else 0
        self.candidates = [table.get_candidate(i).get_text() for i in range(count)]
        self.panel_updates += 1

    def key(self, keysym, state=0, release=False):
        if release:
            state |= IBus.ModifierType.RELEASE_MASK
        taken = self.ic.process_key_event(keysym, 0, state)
        harness.drain()
        return bool(taken)
