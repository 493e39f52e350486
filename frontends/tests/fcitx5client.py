# SPDX-License-Identifier: MIT
"""A private fcitx5 with the morvane addon, and an input context on it that
talks to fcitx5 over D-Bus as an application's input module does."""

import os

import dbus
from dbus.mainloop.glib import DBusGMainLoop

import harness

FCITX_SERVICE = "org.fcitx.Fcitx5"
# Capabilities an application announces: preedit in the text field, and the
# input panel drawn by the application, so that fcitx5 sends it the panel.
CAP_PREEDIT = 1 << 1
CAP_FORMATTED_PREEDIT = 1 << 4
CAP_KEY_EVENT_ORDER_FIX = 1 << 37
CAP_CLIENT_SIDE_INPUT_PANEL = 1 << 39


# The group with the addon's input method, and no hotkey on Shift alone (by
# default Left Shift switches input methods), so that Shift reaches the addon.
PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=morvane

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=morvane
Layout=

[GroupOrder]
0=Default
"""
CONFIG = """[Hotkey]
EnumerateWithTriggerKeys=True
[Hotkey/TriggerKeys]
[Hotkey/AltTriggerKeys]
[Hotkey/EnumerateForwardKeys]
[Hotkey/EnumerateBackwardKeys]
[Hotkey/EnumerateGroupForwardKeys]
[Hotkey/EnumerateGroupBackwardKeys]
[Hotkey/ActivateKeys]
[Hotkey/DeactivateKeys]
[Hotkey/PrevPage]
[Hotkey/NextPage]
[Hotkey/PrevCandidate]
[Hotkey/NextCandidate]
[Behavior]
ShareInputState=No
"""
ADDONS = "dbus,dbusfrontend,keyboard,morvane"


def write_config(home, system_dict, user_dict, page_size, fuzzy="", corrections=""):
    """The profile, fcitx5's own settings and the addon's; without a system
    dictionary the addon uses its default."""
    home.write("config/fcitx5/profile", PROFILE)
    home.write("config/fcitx5/config", CONFIG)
    home.write("config/fcitx5/conf/morvane.conf",
               harness.settings_lines(system_dict, user_dict, page_size, fuzzy, corrections))


class Fcitx5:
    """fcitx5 without a display, only the addons the tests need; the morvane
    addon from addon_dir and data_dir when given (the build tree), else from
    fcitx5's own folders (an installation)."""

    def __init__(self, home, addon_dir=None, data_dir=None, system_addon_dir=None):
        env = dict(home.env)
        if addon_dir:
            env["FCITX_ADDON_DIRS"] = os.pathsep.join(filter(None, [addon_dir, system_addon_dir]))
        if data_dir:
            system_data = env.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
            env["XDG_DATA_DIRS"] = os.pathsep.join([data_dir, system_data])
        argv = [harness.require_program("fcitx5"), "--disable=all", f"--enable={ADDONS}"]
        self.process = harness.Process(argv, env, home.path("fcitx5.log"))
        self.bus = dbus.bus.BusConnection(home.env["DBUS_SESSION_BUS_ADDRESS"],
                                          mainloop=DBusGMainLoop())
        try:
            harness.wait_until(self._ready, "fcitx5 on the session bus")
        except AssertionError:
            self.stop()
            raise

    def _ready(self):
        if not self.process.running():
            raise AssertionError("fcitx5 exited:\n" + self.process.output())
        return self.bus.name_has_owner(FCITX_SERVICE)

    def controller(self):
        return dbus.Interface(self.bus.get_object(FCITX_SERVICE, "/controller"),
                              "org.fcitx.Fcitx.Controller1")

    def input_method_names(self):
        """The unique names of the input methods fcitx5 offers."""
        return [str(im[0]) for im in self.controller().AvailableInputMethods()]

    def input_context(self, im="morvane"):
        return InputContext(self, im)

    def log(self):
        return self.process.output()

    def stop(self):
        """Stops fcitx5; true when it was still running."""
        was_running = self.process.running()
        self.bus.close()
        self.process.stop()
        return was_running


class InputContext(harness.KeyboardClient):
    """One input context, focused, with the given input method, recording
    what fcitx5 sends it."""

    def __init__(self, fcitx, im):
        super().__init__()
        self.fcitx = fcitx
        portal = dbus.Interface(
            fcitx.bus.get_object(FCITX_SERVICE, "/org/freedesktop/portal/inputmethod"),
            "org.fcitx.Fcitx.InputMethod1")
        path, _uuid = portal.CreateInputContext([("program", "morvane-e2e")])
        self.ic = dbus.Interface(fcitx.bus.get_object(FCITX_SERVICE, path),
                                 "org.fcitx.Fcitx.InputContext1")
        self.shows_page_buttons = True
        self.has_prev = self.has_next = False
        self.ic.connect_to_signal("CommitString", self._on_commit)
        self.ic.connect_to_signal("UpdateFormattedPreedit", self._on_preedit)
        self.ic.connect_to_signal("UpdateClientSideUI", self._on_panel)
        self.ic.SetCapability(dbus.UInt64(CAP_PREEDIT | CAP_FORMATTED_PREEDIT |
                                          CAP_KEY_EVENT_ORDER_FIX | CAP_CLIENT_SIDE_INPUT_PANEL))
        self.ic.FocusIn()
        fcitx.controller().SetCurrentIM(im)
        harness.wait_until(lambda: fcitx.controller().CurrentInputMethod() == im,
                           f"input method {im}")

    def _on_commit(self, text):
        self.commits.append(str(text))

    def _on_preedit(self, preedit, _cursor):
        self.preedit = "".join(str(text) for text, _format in preedit)

    def _on_panel(self, _preedit, _cursor, _aux_up, _aux_down, candidates, _index, _layout,
                  has_prev, has_next):
        self.candidates = [str(text) for _label, text in candidates]
        self.has_prev, self.has_next = bool(has_prev), bool(has_next)
        self.panel_updates += 1

    def key(self, keysym, state=0, release=False):
        """Sends one key event; true when the input method took it."""
        taken = self.ic.ProcessKeyEvent(dbus.UInt32(keysym), dbus.UInt32(0), dbus.UInt32(state),
                                        dbus.Boolean(release), dbus.UInt32(0))
        harness.drain()
        return bool(taken)
