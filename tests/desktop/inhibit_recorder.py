"""Stands in for a desktop's inhibitor services on the session bus and records
what each receives, one JSON object a line in LOG:

    inhibit_recorder.py LOG SERVICE[:never]...

SERVICE is "portal" (org.freedesktop.portal.Desktop with the Inhibit
interface and its Request objects), "power" (org.freedesktop.PowerManagement),
"gnome" (org.gnome.SessionManager) or "screensaver" (org.gnome.ScreenSaver,
which says it is not active). With ":never" the service takes the
call and never answers it, as a desktop that hangs. Each record has the time
(monotonic seconds), the interface, the member, the caller's unique bus name
and the arguments; "gone" records a caller leaving the bus. Prints "ready"
once every name is owned.
"""

import json
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

SERVICES = {
    "portal": ("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", """
<node><interface name="org.freedesktop.portal.Inhibit">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="u" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
</interface></node>"""),
    "power": ("org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit", """
<node><interface name="org.freedesktop.PowerManagement.Inhibit">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="u" direction="out"/></method>
  <method name="UnInhibit"><arg type="u" direction="in"/></method>
</interface></node>"""),
    "gnome": ("org.gnome.SessionManager", "/org/gnome/SessionManager", """
<node><interface name="org.gnome.SessionManager">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="u" direction="in"/>
    <arg type="s" direction="in"/><arg type="u" direction="in"/>
    <arg type="u" direction="out"/></method>
  <method name="Uninhibit"><arg type="u" direction="in"/></method>
  <method name="RegisterClient"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="o" direction="out"/></method>
</interface></node>"""),
    # What GNOME's screen saver says of itself: the portal's GTK back end
    # hands inhibitors to the session manager only where both are there.
    "screensaver": ("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", """
<node><interface name="org.gnome.ScreenSaver">
  <method name="GetActive"><arg type="b" direction="out"/></method>
</interface></node>"""),
}

REQUEST = Gio.DBusNodeInfo.new_for_xml("""
<node><interface name="org.freedesktop.portal.Request">
  <method name="Close"/>
</interface></node>""").interfaces[0]


def main():
    log = open(sys.argv[1], "a", buffering=1)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    callers = set()
    pending = []  # invocations never answered, kept alive
    counter = [0]

    def record(**entry):
        entry["t"] = time.monotonic()
        log.write(json.dumps(entry) + "\n")

    def watch(sender):
        if sender in callers:
            return
        callers.add(sender)
        Gio.bus_watch_name_on_connection(
            bus, sender, Gio.BusNameWatcherFlags.NONE, None,
            lambda _c, name: record(interface="bus", member="gone", sender=name, args=[]))

    def handler(kind, never):
        def on_call(_conn, sender, path, interface, member, params, invocation):
            record(interface=interface, member=member, sender=sender, path=path,
                   args=params.unpack())
            watch(sender)
            if never and member == "Inhibit":
                pending.append(invocation)
                return
            counter[0] += 1
            if member == "Inhibit" and kind == "portal":
                handle = "/org/freedesktop/portal/desktop/request/%s/t%d" % (
                    sender[1:].replace(".", "_"), counter[0])
                holder = {}

                def on_close(_c, s, p, i, m, _params, inv):
                    record(interface=i, member=m, sender=s, path=p, args=[])
                    bus.unregister_object(holder["id"])
                    inv.return_value(None)

                holder["id"] = bus.register_object(handle, REQUEST, on_close, None, None)
                invocation.return_value(GLib.Variant("(o)", (handle,)))
            elif member == "Inhibit":
                invocation.return_value(GLib.Variant("(u)", (counter[0],)))
            elif member == "RegisterClient":
                invocation.return_value(
                    GLib.Variant("(o)", ("/org/gnome/SessionManager/Client%d" % counter[0],)))
            elif member == "GetActive":
                invocation.return_value(GLib.Variant("(b)", (False,)))
            else:
                invocation.return_value(None)
        return on_call

    for spec in sys.argv[2:]:
        kind, _, mode = spec.partition(":")
        name, path, xml = SERVICES[kind]
        info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
        bus.register_object(path, info, handler(kind, mode == "never"), None, None)
        result = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "RequestName",
                               GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"),
                               Gio.DBusCallFlags.NONE, -1, None)
        if result.unpack()[0] != 1:
            raise SystemExit("could not own %s" % name)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
