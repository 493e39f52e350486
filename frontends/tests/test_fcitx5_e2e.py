#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end test of the fcitx5 addon: a private D-Bus session and fcitx5
without a display, an input context created over D-Bus as an application's
input module does, keys in, commits and the client-side panel checked.

Environment, all optional: MORVANE_SYSTEM_DICT (the system dictionary;
default the installed one, as pkg-config names it), MORVANE_CLI (the
command-line host; default `morvane` on PATH), and for the build tree's addon
MORVANE_FCITX5_ADDON_DIR, MORVANE_FCITX5_DATA_DIR and
MORVANE_FCITX5_SYSTEM_ADDON_DIR (fcitx5's own addons). Without these three,
fcitx5 loads the installed addon from its own folders."""

import os
import unittest

import dbus

import fcitx5client
import frontendcases
import harness


class Fcitx5EndToEnd(frontendcases.FrontendCases, unittest.TestCase):
    def start(self, system_dict=None, user_dict=None, fuzzy="", corrections=""):
        fcitx5client.write_config(self.home, system_dict or self.configured_system_dict,
                                  user_dict or self.user_dict, frontendcases.PAGE_SIZE, fuzzy,
                                  corrections)
        self.fcitx = fcitx5client.Fcitx5(self.home, os.environ.get("MORVANE_FCITX5_ADDON_DIR"),
                                         os.environ.get("MORVANE_FCITX5_DATA_DIR"),
                                         os.environ.get("MORVANE_FCITX5_SYSTEM_ADDON_DIR"))
        try:
            return self.fcitx.input_context()
        except Exception:
            self.fcitx.stop()
            raise

    def stop(self):
        return self.fcitx.stop()

    def test_settings_through_fcitx5s_configuration(self):
        client = self.started()
        controller = self.fcitx.controller()
        uri = "fcitx://config/inputmethod/morvane"
        values, description = controller.GetConfig(uri)
        described = {str(option[0]): str(option[1])
                     for group in description for option in group[1]}
        self.assertEqual({key: described.get(key) for key in
                          ("PageSize", "Prediction", "ChinesePunctuation", "UserDictionary",
                           "SystemDictionary")},
                         {"PageSize": "Integer", "Prediction": "Boolean",
                          "ChinesePunctuation": "Boolean", "UserDictionary": "String",
                          "SystemDictionary": "String"})
        self.assertEqual(str(values["PageSize"]), str(frontendcases.PAGE_SIZE))
        # Set as fcitx5's configuration tool does: stored, and in force at once.
        controller.SetConfig(uri, dbus.Dictionary(
            {"PageSize": dbus.String("5", variant_level=1),
             "ChinesePunctuation": dbus.String("False", variant_level=1)}, signature="sv"))
        with open(self.home.path("config", "fcitx5", "conf", "morvane.conf"),
                  encoding="utf-8") as stored:
            self.assertIn("PageSize=5", stored.read().splitlines())
        self.assertTrue(all(client.type("shi")))
        harness.wait_until(lambda: client.preedit == "shi", "the composition")
        self.assertEqual(client.candidates,
                         self.library.candidates("shi", options=["--page-size", "5"]))
        client.press(frontendcases.KEY_ESCAPE)
        self.wait_panel_empty(client)
        self.assertFalse(client.press(ord(",")))

    def listed(self):
        return self.fcitx.input_method_names()

    def log(self):
        return self.fcitx.log()


if __name__ == "__main__":
    unittest.main(verbosity=2)
