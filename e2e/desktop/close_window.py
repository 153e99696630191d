#!/usr/bin/python3
"""Asks an X window to close, as a window manager's close button does: a WM_DELETE_WINDOW
client message. Usage: close_window.py WINDOW_ID"""
import sys

from Xlib import X, display, protocol

d = display.Display()
errors = []
d.set_error_handler(lambda error, request: errors.append(error))
window = d.create_resource_object("window", int(sys.argv[1]))
protocols = d.intern_atom("WM_PROTOCOLS")
delete = d.intern_atom("WM_DELETE_WINDOW")
event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                     data=(32, [delete, X.CurrentTime, 0, 0, 0]))
window.send_event(event, event_mask=X.NoEventMask)
# A round trip before leaving: the server has then handled the message (and said whether the
# window was there), which a bare flush followed by the end of the connection does not ensure.
d.sync()
if errors:
    sys.exit(f"close_window.py: {errors[0]}")
