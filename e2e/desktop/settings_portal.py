#!/usr/bin/python3
"""The desktop's settings portal, as far as the appearance goes, for a bus that starts it on
demand: after DELAY seconds (a portal still coming up at login) it owns
org.freedesktop.portal.Desktop and answers the colour scheme SCHEME (0 no preference, 1 dark,
2 light). Each start and each call is a JSON line in LOG.
Usage: settings_portal.py LOG SCHEME DELAY"""
import json
import sys
import time

from gi.repository import Gio, GLib

log_path, scheme, delay = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])


def record(entry):
    with open(log_path, "a", encoding="utf-8") as log:
        log.write(json.dumps(entry) + "\n")


record({"event": "started"})
time.sleep(delay)

NODE = Gio.DBusNodeInfo.new_for_xml("""
<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>""")


def on_call(_bus, _sender, _path, _interface, method, args, invocation):
    space, key = args.unpack()
    record({"event": "call", "method": method, "namespace": space, "key": key})
    if (space, key) != ("org.freedesktop.appearance", "color-scheme"):
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "Requested setting not found")
        return
    value = GLib.Variant("u", scheme)
    if method == "Read":
        value = GLib.Variant("v", value)
    invocation.return_value(GLib.Variant("(v)", (value,)))


def on_bus(bus, _name):
    bus.register_object("/org/freedesktop/portal/desktop", NODE.interfaces[0], on_call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 on_bus, None, lambda *_: sys.exit(1))
GLib.MainLoop().run()
