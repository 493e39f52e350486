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

import fcitx5client
import frontendcases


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

    def log(self):
        return self.fcitx.log()


if __name__ == "__main__":
    unittest.main(verbosity=2)
