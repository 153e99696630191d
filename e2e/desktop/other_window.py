#!/usr/bin/python3
"""Shows a window of another program and gives it the keyboard focus, as a user does by clicking
on another window; prints "focused" once it has the focus and keeps it until its input closes.
Usage: other_window.py"""
import sys

from Xlib import X, display

d = display.Display()
screen = d.screen()
window = screen.root.create_window(0, 0, 200, 200, 0, screen.root_depth, X.InputOutput,
                                   X.CopyFromParent, background_pixel=screen.white_pixel,
                                   event_mask=X.StructureNotifyMask | X.FocusChangeMask)
window.set_wm_name("Other")
window.map()
d.flush()
while d.next_event().type != X.MapNotify:
    pass
window.set_input_focus(X.RevertToParent, X.CurrentTime)
d.flush()
print("focused", flush=True)
sys.stdin.read()
window.destroy()
d.flush()
