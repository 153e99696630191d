#!/usr/bin/python3
"""Reads and clicks a program's tray item over the session bus, as a desktop's tray would.
  tray_probe.py items               the registered status-notifier items, as JSON
                                    [{"bus": NAME, "path": PATH, "pid": PID}]
  tray_probe.py properties BUS PATH the item's own properties, as JSON {"Id", "Title", ...}
  tray_probe.py layout BUS PATH     the item's menu, as JSON [{"id", "label", "visible", "enabled"}]
  tray_probe.py click BUS PATH ID   sends the menu item a click"""
import json
import sys

from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(dest, path, interface, method, args, reply):
    return bus.call_sync(dest, path, interface, method, args, GLib.VariantType(reply),
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()


def items():
    (registered,) = call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                         "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher",
                                               "RegisteredStatusNotifierItems")), "(v)")
    found = []
    for entry in registered:
        name, slash, path = entry.partition("/")
        try:
            (pid,) = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")
        except GLib.Error:
            continue
        # Some watchers keep only the bus name; the item is then found where it lives.
        path = slash + path if slash else item_path(name, "/")
        if path:
            found.append({"bus": name, "path": path, "pid": pid})
    return found


def item_path(name, path):
    """The first object under `path` that is a status-notifier item, or None."""
    (xml,) = call(name, path, "org.freedesktop.DBus.Introspectable", "Introspect", None, "(s)")
    node = Gio.DBusNodeInfo.new_for_xml(xml)
    if any(i.name == "org.kde.StatusNotifierItem" for i in node.interfaces):
        return path
    for child in node.nodes:
        found = item_path(name, path.rstrip("/") + "/" + child.path)
        if found:
            return found
    return None


def menu_path(name, path):
    (value,) = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")
    return value


def properties(name, path):
    (values,) = call(name, path, "org.freedesktop.DBus.Properties", "GetAll",
                     GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")
    wanted = ("Id", "Title", "Category", "Status", "IconName", "IconThemePath")
    return {key: values[key] for key in wanted if key in values}


def layout(name, path):
    revision, (root, props, children) = call(
        name, menu_path(name, path), "com.canonical.dbusmenu", "GetLayout",
        GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    return [{"id": child[0], "label": child[1].get("label"), "type": child[1].get("type", "standard"),
             "visible": child[1].get("visible", True), "enabled": child[1].get("enabled", True),
             "shortcut": child[1].get("shortcut")}
            for child in children]


def click(name, path, item):
    call(name, menu_path(name, path), "com.canonical.dbusmenu", "Event",
         GLib.Variant("(isvu)", (int(item), "clicked", GLib.Variant("i", 0), 0)), "()")


command = sys.argv[1]
if command == "items":
    print(json.dumps(items()))
elif command == "properties":
    print(json.dumps(properties(sys.argv[2], sys.argv[3])))
elif command == "layout":
    print(json.dumps(layout(sys.argv[2], sys.argv[3])))
elif command == "click":
    click(sys.argv[2], sys.argv[3], sys.argv[4])
else:
    sys.exit(f"unknown command {command}")
