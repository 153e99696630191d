#!/usr/bin/python3
"""A status-notifier host, as a desktop's panel is: owns a host name, registers it with the
watcher, prints "registered" and stays until it is ended. Usage: tray_host.py"""
import os

from gi.repository import Gio, GLib

name = f"org.kde.StatusNotifierHost-{os.getpid()}"
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
              GLib.Variant("(su)", (name, 4)), None, Gio.DBusCallFlags.NONE, -1, None)
bus.call_sync("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
              "RegisterStatusNotifierHost", GLib.Variant("(s)", (name,)), None, Gio.DBusCallFlags.NONE, -1, None)
print("registered", flush=True)
GLib.MainLoop().run()
