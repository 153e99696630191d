#!/usr/bin/python3
"""The desktop's file-chooser portal, as far as opening one file goes: owns
org.freedesktop.portal.Desktop on the session bus and answers each OpenFile with the next of
FILES, as a user picking it would (the word "cancel" cancels that one). Each call is a JSON line
in LOG, with the chooser's title. A program uses it when GTK is told to go through portals
(GTK_USE_PORTAL=1).
Usage: file_chooser_portal.py LOG FILE|cancel..."""
import json
import sys

from gi.repository import Gio, GLib

log_path, answers = sys.argv[1], list(sys.argv[2:])

# A program told to use portals (GTK_USE_PORTAL=1) asks the same portal for its network state and
# its proxies too (GIO does): answered as a desktop with a direct connection would.
NODE = Gio.DBusNodeInfo.new_for_xml("""
<node><interface name="org.freedesktop.portal.FileChooser">
  <method name="OpenFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <property name="version" type="u" access="read"/>
</interface>
<interface name="org.freedesktop.portal.ProxyResolver">
  <method name="Lookup"><arg type="s" direction="in"/><arg type="as" direction="out"/></method>
  <property name="version" type="u" access="read"/>
</interface>
<interface name="org.freedesktop.portal.NetworkMonitor">
  <method name="GetStatus"><arg type="a{sv}" direction="out"/></method>
  <method name="GetAvailable"><arg type="b" direction="out"/></method>
  <method name="GetMetered"><arg type="b" direction="out"/></method>
  <method name="GetConnectivity"><arg type="u" direction="out"/></method>
  <signal name="changed"/>
  <property name="version" type="u" access="read"/>
  <property name="available" type="b" access="read"/>
  <property name="metered" type="b" access="read"/>
  <property name="connectivity" type="u" access="read"/>
</interface></node>""")

NETWORK = {"available": GLib.Variant("b", True), "metered": GLib.Variant("b", False),
           "connectivity": GLib.Variant("u", 4)}


def record(entry):
    with open(log_path, "a", encoding="utf-8") as log:
        log.write(json.dumps(entry) + "\n")


def on_network_call(_bus, _sender, _path, _interface, method, args, invocation):
    if method == "Lookup":
        invocation.return_value(GLib.Variant("(as)", (["direct://"],)))
    elif method == "GetStatus":
        invocation.return_value(GLib.Variant("(a{sv})", (NETWORK,)))
    else:
        key = {"GetAvailable": "available", "GetMetered": "metered", "GetConnectivity": "connectivity"}[method]
        invocation.return_value(GLib.Variant.new_tuple(NETWORK[key]))


def on_call(bus, sender, _path, _interface, method, args, invocation):
    _parent, title, options = args.unpack()
    # The request's path, made the way the caller expects it: from its unique name and token.
    token = options.get("handle_token", "t0")
    handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
    answer = answers.pop(0) if answers else "cancel"
    record({"method": method, "title": title, "answer": answer})
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    if answer == "cancel":
        response, results = 1, {"uris": GLib.Variant("as", [])}
    else:
        response, results = 0, {"uris": GLib.Variant("as", [Gio.File.new_for_path(answer).get_uri()])}

    # The answer goes to the caller alone, after the reply that told it the request's path.
    def respond():
        bus.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                        GLib.Variant("(ua{sv})", (response, results)))
        return False

    GLib.idle_add(respond)


def on_property(_bus, _sender, _path, interface, name):
    if name == "version":
        return GLib.Variant("u", 1 if interface.endswith("ProxyResolver") else 3)
    return NETWORK.get(name)


def on_bus(bus, _name):
    chooser, proxies, network = NODE.interfaces
    bus.register_object("/org/freedesktop/portal/desktop", chooser, on_call, on_property, None)
    bus.register_object("/org/freedesktop/portal/desktop", proxies, on_network_call, on_property, None)
    bus.register_object("/org/freedesktop/portal/desktop", network, on_network_call, on_property, None)


def on_name(_bus, _name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, lambda *_: sys.exit(1))
GLib.MainLoop().run()
