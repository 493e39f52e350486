#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end test of the IBus engine: a private D-Bus session and
ibus-daemon without panel or display, an input context created as an
application's input module does, keys in, commits, preedit and lookup table
checked.

Environment, all optional: MORVANE_SYSTEM_DICT (the system dictionary;
default the installed one, as pkg-config names it), MORVANE_CLI (the
command-line host; default `morvane` on PATH), MORVANE_IBUS_COMPONENT_DIR
(the build tree's component; without it the daemon reads IBus's own folder).
"""

import os
import unittest

import frontendcases
import ibusclient


class IBusEndToEnd(frontendcases.FrontendCases, unittest.TestCase):
    def start(self, system_dict=None, user_dict=None, fuzzy="", corrections=""):
        ibusclient.write_config(self.home, system_dict or self.configured_system_dict,
                                user_dict or self.user_dict, frontendcases.PAGE_SIZE, fuzzy,
                                corrections)
        self.daemon = ibusclient.IBusDaemon(self.home,
                                            os.environ.get("MORVANE_IBUS_COMPONENT_DIR"))
        try:
            return self.daemon.input_context(lambda: "could not be opened" in self.log())
        except Exception:
            self.daemon.stop()
            raise

    def stop(self):
        return self.daemon.stop()

    def listed(self):
        return self.daemon.engine_names()

    def log(self):
        path = self.home.path("state", "morvane", "ibus-engine.log")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8") as log:
            return log.read()


if __name__ == "__main__":
    unittest.main(verbosity=2)
