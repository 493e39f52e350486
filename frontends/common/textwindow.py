#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A small GTK window with one text field, for the desktop checks: the
field takes its input through the input module that GTK_IM_MODULE names."""

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

STYLE = b"entry { font-size: 28px; min-height: 48px; }"


def main():
    style = Gtk.CssProvider()
    style.load_from_data(STYLE)
    Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), style,
                                             Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
    window = Gtk.Window(title=sys.argv[1] if len(sys.argv) > 1 else "Morvane")
    window.set_default_size(480, 80)
    window.move(40, 40)
    field = Gtk.Entry()
    window.add(field)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    field.grab_focus()
    Gtk.main()


if __name__ == "__main__":
    main()
