#!/usr/bin/python3
"""Presses the close button in the title bar that a program's window draws itself (client-side
decorations, as GTK draws them on Wayland), through the accessibility bus, as assistive
technology would. Usage: close_button.py PID"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

pid = int(sys.argv[1])


def buttons(node, depth=0):
    if node is None or depth > 12:
        return
    try:
        role = node.get_role()
    except gi.repository.GLib.Error:
        return
    if role == Atspi.Role.PUSH_BUTTON:
        yield node
    for index in range(node.get_child_count()):
        yield from buttons(node.get_child_at_index(index), depth + 1)


desktop = Atspi.get_desktop(0)
for index in range(desktop.get_child_count()):
    application = desktop.get_child_at_index(index)
    if application is None or application.get_process_id() != pid:
        continue
    for window_index in range(application.get_child_count()):
        window = application.get_child_at_index(window_index)
        if not window.get_state_set().contains(Atspi.StateType.SHOWING):
            continue
        for button in buttons(window):
            # GTK names the title bar's close button "Close" (its tooltip) in every language the
            # test desktop runs in.
            if button.get_name() == "Close":
                button.get_action_iface().do_action(0)
                sys.exit(0)
print(f"no close button in a shown window of process {pid}", file=sys.stderr)
sys.exit(1)
