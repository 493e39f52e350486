# SPDX-License-Identifier: MIT
"""The end-to-end cases both front ends must pass, written once over a small
driver interface that each framework's test implements:

  start(system_dict=None, user_dict=None, fuzzy="", corrections="")
                                           the framework with the front end, its
                                           fuzzy pairs and corrections settings
                                           (comma-separated names); returns a
                                           client of its input context
  stop() -> bool                           stops the framework; true when it
                                           was still running (had not crashed)
  log()                                    the front end's log so far
  listed() -> [name, ...]                  the input methods (fcitx5) or engines
                                           (IBus) the running framework lists
  client.type(text) -> [taken, ...]        presses and releases keys
  client.press(keysym) -> taken
  client.shift_alone()
  client.commits, client.preedit, client.candidates
  client.shows_page_buttons                when true, client.has_prev and
                                           client.has_next tell the page buttons
"""

import os

import harness

KEY_RETURN = 0xFF0D
KEY_ESCAPE = 0xFF1B
KEY_BACKSPACE = 0xFF08
KEY_PAGE_DOWN = 0xFF56
STATE_CTRL = 1 << 2  # the X Control mask, in fcitx5's and IBus's key states
PAGE_SIZE = 9


def digit_of(slot):
    """The digit key that picks page slot `slot`: 1 to 9, then 0."""
    return ord(str((slot + 1) % 10))


class FrontendCases:
    """Mixed into a unittest.TestCase that provides the driver methods."""

    def setUp(self):
        self.home = harness.PrivateHome()
        self.bus = harness.SessionBus(self.home)
        # Without MORVANE_SYSTEM_DICT the front end is left to its default,
        # the installed dictionary, which the library's answers then read too.
        self.configured_system_dict = os.environ.get("MORVANE_SYSTEM_DICT")
        self.system_dict = self.configured_system_dict or harness.installed_system_dict()
        self.user_dict = self.home.path("data", "morvane", "user.dict")
        self.library = harness.Library(os.environ.get("MORVANE_CLI") or
                                       harness.require_program("morvane"),
                                       self.system_dict, PAGE_SIZE, self.home)
        self.running = False

    def tearDown(self):
        # The session bus and the home go even when stopping the framework fails.
        try:
            if self.running:
                self.stop()
        finally:
            self.bus.stop()
            self.home.close()

    def started(self, **kwargs):
        """The framework's client; when no client comes, the framework is
        stopped before the failure is reported."""
        client = self.start(**kwargs)
        self.running = True
        return client

    def restarted(self):
        self.assertTrue(self.stop(), self.log())
        self.running = False
        return self.started()

    def test_the_framework_lists_the_input_method(self):
        self.started()
        self.assertIn("morvane", self.listed())

    def wait_preedit(self, client, preedit):
        harness.wait_until(lambda: client.preedit == preedit,
                           f"preedit {preedit!r} (shown: {client.preedit!r})")

    def wait_panel_empty(self, client):
        harness.wait_until(lambda: client.preedit == "" and not client.candidates,
                           f"an empty panel (shown: {client.preedit!r} {client.candidates})")

    def compose(self, client, letters, preedit):
        self.assertTrue(all(client.type(letters)), letters)
        self.wait_preedit(client, preedit)
        self.assertEqual(client.candidates, self.library.candidates(letters))

    def test_space_commits_the_first_candidate(self):
        client = self.started()
        self.compose(client, "nihao", "ni'hao")
        self.assertTrue(client.press(ord(" ")))
        self.assertEqual(client.wait_commits(1), [self.library.candidates("nihao")[0]])
        self.assertEqual(client.commits, ["你好"])
        # The letters are gone; what follows the commit may be offered.
        self.wait_preedit(client, "")

    def test_digit_pick_keeps_the_open_letters_and_backspace_undoes_it(self):
        client = self.started()
        self.compose(client, "zhongguoren", "zhong'guo'ren")
        slot = client.candidates.index("中")
        self.assertTrue(client.press(digit_of(slot)))
        self.wait_preedit(client, "中guo'ren")
        self.assertEqual(client.candidates, self.library.candidates("guoren"))
        self.assertTrue(client.press(KEY_BACKSPACE))
        self.wait_preedit(client, "zhong'guo'ren")
        self.assertEqual(client.candidates, self.library.candidates("zhongguoren"))
        self.assertTrue(client.press(digit_of(slot)))
        self.wait_preedit(client, "中guo'ren")
        self.assertTrue(client.press(ord(" ")))
        self.assertEqual(client.wait_commits(1), ["中" + self.library.candidates("guoren")[0]])
        self.assertEqual(client.commits, ["中国人"])

    def test_keys_that_end_a_composition(self):
        # (key, what is committed for the letters "nihao")
        cases = [
            (KEY_RETURN, lambda: ["nihao"]),
            (ord("."), lambda: [self.library.candidates("nihao")[0] + "。"]),
            (KEY_ESCAPE, lambda: []),
        ]
        client = self.started()
        for key, expected in cases:
            with self.subTest(key=key):
                client.commits.clear()
                self.compose(client, "nihao", "ni'hao")
                self.assertTrue(client.press(key))
                self.wait_panel_empty(client)
                self.assertEqual(client.commits, expected())

    def test_shift_toggles_latin_and_letters_pass_through(self):
        client = self.started()
        client.type("ni")
        self.wait_preedit(client, "ni")
        client.shift_alone()
        self.assertEqual(client.wait_commits(1), ["ni"])
        self.wait_panel_empty(client)
        self.assertEqual(client.type("abc"), [False, False, False])
        self.assertEqual(client.commits, ["ni"])
        client.shift_alone()
        self.compose(client, "nihao", "ni'hao")

    def test_punctuation_and_paging(self):
        client = self.started()
        self.assertTrue(client.press(ord(",")))
        self.assertEqual(client.wait_commits(1), ["，"])
        # Ctrl+. turns Chinese punctuation off, and on again.
        self.assertTrue(client.press(ord("."), STATE_CTRL))
        self.assertFalse(client.press(ord(",")))
        self.assertTrue(client.press(ord("."), STATE_CTRL))
        self.assertTrue(client.press(ord("?")))
        self.assertEqual(client.wait_commits(2), ["，", "？"])
        self.compose(client, "shi", "shi")
        if client.shows_page_buttons:
            self.assertEqual((client.has_prev, client.has_next), (False, True))
        second_page = self.library.candidates("shi", page=1)
        self.assertNotEqual(client.candidates, second_page)
        self.assertTrue(client.press(KEY_PAGE_DOWN))
        harness.wait_until(lambda: client.candidates == second_page, "the second page")
        if client.shows_page_buttons:
            self.assertEqual((client.has_prev, client.has_next), (True, True))

    def test_predictions_follow_a_commit(self):
        client = self.started()
        self.compose(client, "nihao", "ni'hao")
        client.press(ord(" "))
        client.wait_commits(1)
        harness.wait_until(lambda: client.preedit == "" and client.candidates,
                           "predictions after the commit")
        predicted = client.candidates[0]
        self.assertTrue(client.press(digit_of(0)))
        self.assertEqual(client.wait_commits(2)[1], predicted)
        # A letter ends the predictions and starts a composition.
        self.compose(client, "ma", "ma")

    def test_a_second_candidate_learned_comes_first_also_after_a_restart(self):
        client = self.started()
        self.compose(client, "shiyan", "shi'yan")
        chosen = client.candidates[1]
        self.assertNotEqual(chosen, client.candidates[0])
        self.assertTrue(client.press(digit_of(1)))
        self.assertEqual(client.wait_commits(1), [chosen])
        client.press(KEY_ESCAPE)  # leaves the predictions
        self.wait_panel_empty(client)
        for run in ("same run", "after a restart"):
            if run == "after a restart":
                client = self.restarted()
            with self.subTest(run=run):
                client.type("shiyan")
                self.wait_preedit(client, "shi'yan")
                self.assertEqual(client.candidates[0], chosen)
                client.press(KEY_ESCAPE)
                self.wait_panel_empty(client)

    def test_without_a_usable_system_dictionary_keys_pass_through(self):
        cases = [
            ("missing", None),
            ("damaged", b"not a dictionary\n" * 64),
        ]
        for name, content in cases:
            with self.subTest(dictionary=name):
                path = self.home.path(f"{name}.dict")
                if content is not None:
                    with open(path, "wb") as out:
                        out.write(content)
                client = self.started(system_dict=path)
                self.assertEqual(client.type("nihao "), [False] * 6)
                self.assertEqual(client.commits, [])
                self.assertIn(path, self.log())
                self.assertTrue(self.stop(), self.log())
                self.running = False

    def test_fuzzy_pinyin_and_corrections_come_from_the_settings(self):
        # (fuzzy, corrections, letters, the host's options giving the same list)
        cases = [
            ("z=zh, n=l", "ign", "zongguo", ["--fuzzy", "z=zh,n=l", "--correct", "ign"]),
            ("z=zh", "ign", "xign", ["--fuzzy", "z=zh", "--correct", "ign"]),
            # An unknown name is logged and the engine works without options.
            ("z=zh,q=x", "", "zongguo", []),
        ]
        for fuzzy, corrections, letters, options in cases:
            with self.subTest(fuzzy=fuzzy, corrections=corrections):
                client = self.started(fuzzy=fuzzy, corrections=corrections)
                expected = self.library.candidates(letters, options=options)
                self.assertTrue(all(client.type(letters)), letters)
                harness.wait_until(lambda: client.candidates == expected,
                                   f"candidates {expected} (shown: {client.candidates})")
                if not options:
                    self.assertIn("q=x", self.log())
                self.assertTrue(self.stop(), self.log())
                self.running = False
        self.assertEqual(self.library.candidates("zongguo", options=["--fuzzy", "z=zh"])[0],
                         "中国")

    def test_an_unwritable_user_dictionary_is_logged_and_typing_goes_on(self):
        # A file where the folder of the user dictionary should be: the
        # dictionary can be neither created nor written, also by root.
        blocker = self.home.write("blocker", "a file, not a folder\n")
        user_dict = os.path.join(blocker, "user.dict")
        client = self.started(user_dict=user_dict)
        self.compose(client, "nihao", "ni'hao")
        client.press(ord(" "))
        self.assertEqual(client.wait_commits(1), [self.library.candidates("nihao")[0]])
        self.assertIn(user_dict, self.log())
