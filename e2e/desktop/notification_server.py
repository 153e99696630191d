#!/usr/bin/python3
"""A desktop notification server for tests: owns org.freedesktop.Notifications on the session
bus, answers every Notify with a new id and appends each call to a file as one JSON line, with
the time it arrived ("at", milliseconds since the epoch) and the id it answered. A
CloseNotification call is logged as a line with "method": "CloseNotification" and the id, and so
is every signal sent on request ("method": "ActionInvoked", ...), just before it is sent.
  notification_server.py LOG [--body-markup] [--capabilities NAME,NAME...] [--replace]
With --body-markup the server announces that it reads bodies as markup, as most desktops do;
--capabilities announces further capabilities ("actions", "inline-reply"...). With --replace it
takes the name over from the server that holds it, which gets it back when this one ends.
Prints "ready" once it owns the name. It then reads commands from its standard input, one a
line, and acts as a real server does when the user acts on a notification:
  invoke ID KEY      ActionInvoked (ActivationToken first), then NotificationClosed (reason 2)
  reply ID TEXT...   NotificationReplied with the rest of the line, then NotificationClosed
  close ID REASON    NotificationClosed with that reason (1 expired, 2 dismissed)"""
import json
import sys
import threading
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
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationReplied"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"

args = sys.argv[2:]
log_path = sys.argv[1]
capabilities = ["body"]
if "--body-markup" in args:
    capabilities.append("body-markup")
if "--capabilities" in args:
    capabilities += [c for c in args[args.index("--capabilities") + 1].split(",") if c]
next_id = 0
bus = None


def record(entry):
    with open(log_path, "a", encoding="utf-8") as log:
        log.write(json.dumps({**entry, "at": time.time() * 1000}) + "\n")


def on_call(connection, sender, path, interface, method, params, invocation):
    global next_id
    if method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        next_id += 1
        record({"id": next_id, "app": app, "replaces": replaces, "icon": icon,
                "summary": summary, "body": body, "actions": actions, "timeout": timeout})
        invocation.return_value(GLib.Variant("(u)", (next_id,)))
    elif method == "CloseNotification":
        (notification,) = params.unpack()
        record({"method": "CloseNotification", "id": notification})
        invocation.return_value(None)
        emit("NotificationClosed", "(uu)", (notification, 3))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (capabilities,)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("recorder", "kestrelin-tests", "1", "1.2")))
    else:
        invocation.return_value(None)


def emit(signal, shape, values):
    bus.emit_signal(None, PATH, NAME, signal, GLib.Variant(shape, values))


def command(line):
    parts = line.rstrip("\n").split(" ", 2)
    if len(parts) < 3:
        return False
    verb, notification, rest = parts[0], int(parts[1]), parts[2]
    record({"method": {"invoke": "ActionInvoked", "reply": "NotificationReplied"}.get(verb, "Close"),
            "id": notification})
    if verb == "invoke":
        emit("ActivationToken", "(us)", (notification, "kestrelin-test-token"))
        emit("ActionInvoked", "(us)", (notification, rest))
        emit("NotificationClosed", "(uu)", (notification, 2))
    elif verb == "reply":
        emit("NotificationReplied", "(us)", (notification, rest))
        emit("NotificationClosed", "(uu)", (notification, 2))
    elif verb == "close":
        emit("NotificationClosed", "(uu)", (notification, int(rest)))
    return False


def read_commands():
    for line in sys.stdin:
        GLib.idle_add(command, line)


def on_bus(connection, name):
    global bus
    bus = connection
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object(PATH, node.interfaces[0], on_call, None, None)


def on_name(connection, name):
    print("ready", flush=True)


open(log_path, "a").close()
flags = Gio.BusNameOwnerFlags.ALLOW_REPLACEMENT
if "--replace" in args:
    flags |= Gio.BusNameOwnerFlags.REPLACE
Gio.bus_own_name(Gio.BusType.SESSION, NAME, flags, on_bus, on_name, None)
if not sys.stdin.isatty():
    threading.Thread(target=read_commands, daemon=True).start()
GLib.MainLoop().run()
