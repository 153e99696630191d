#!/usr/bin/python3
"""A desktop notification server for tests: owns org.freedesktop.Notifications on the session
bus, answers every Notify with a new id and appends each call to a file as one JSON line, with
the time it arrived ("at", milliseconds since the epoch).
  notification_server.py LOG [--body-markup]
With --body-markup the server announces that it reads bodies as markup, as most desktops do."""
import json
import sys
import time

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>
"""

log_path = sys.argv[1]
capabilities = ["body", "body-markup"] if "--body-markup" in sys.argv[2:] else ["body"]
next_id = 0


def on_call(connection, sender, path, interface, method, params, invocation):
    global next_id
    if method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        next_id += 1
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps({"app": app, "replaces": replaces, "icon": icon,
                                  "summary": summary, "body": body, "actions": actions,
                                  "timeout": timeout, "at": time.time() * 1000}) + "\n")
        invocation.return_value(GLib.Variant("(u)", (next_id,)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (capabilities,)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("recorder", "kestrelin-tests", "1", "1.2")))
    else:
        invocation.return_value(None)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call,
                               None, None)


open(log_path, "a").close()
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                 Gio.BusNameOwnerFlags.NONE, on_bus, None, None)
GLib.MainLoop().run()
