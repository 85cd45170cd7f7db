#!/usr/bin/python3
"""NetworkManager and logind as the network watch sees them, on a bus of the test's own.

Usage: system_bus_standin.py ADDRESS [--no-nm] [--no-logind]

Owns org.freedesktop.NetworkManager (/org/freedesktop/NetworkManager: the properties State and
Connectivity through org.freedesktop.DBus.Properties, with PropertiesChanged and StateChanged)
and org.freedesktop.login1 (/org/freedesktop/login1: the signal PrepareForSleep). Prints
"ready" once the names are owned, then takes one command a line on stdin and prints "ok COMMAND"
once its signals are sent:
  connected | site | local | disconnected | asleep | connecting   NetworkManager's state
  sleep | wake                                                     PrepareForSleep(true/false)
  quit
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NM = "org.freedesktop.NetworkManager"
NM_PATH = "/org/freedesktop/NetworkManager"
PROPS = "org.freedesktop.DBus.Properties"
LOGIN = "org.freedesktop.login1"
LOGIN_PATH = "/org/freedesktop/login1"
LOGIN_MANAGER = "org.freedesktop.login1.Manager"

# NetworkManager's NMState and NMConnectivityState values.
STATES = {
    "asleep": (10, 1),
    "disconnected": (20, 1),
    "connecting": (40, 1),
    "local": (50, 1),
    "site": (60, 3),
    "connected": (70, 4),
}


class NetworkManager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, NM_PATH)
        self.props = {"State": dbus.UInt32(70), "Connectivity": dbus.UInt32(4)}

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != NM or name not in self.props:
            raise dbus.exceptions.DBusException("no such property",
                                                name="org.freedesktop.DBus.Error.InvalidArgs")
        return self.props[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary(self.props if interface == NM else {}, signature="sv")

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.signal(NM, signature="u")
    def StateChanged(self, state):
        pass

    def set(self, state, connectivity):
        changed = {}
        for key, value in (("State", state), ("Connectivity", connectivity)):
            if self.props[key] != value:
                self.props[key] = dbus.UInt32(value)
                changed[key] = self.props[key]
        if changed:
            self.PropertiesChanged(NM, dbus.Dictionary(changed, signature="sv"),
                                   dbus.Array([], signature="s"))
        if "State" in changed:
            self.StateChanged(dbus.UInt32(state))


class Login(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, LOGIN_PATH)

    @dbus.service.signal(LOGIN_MANAGER, signature="b")
    def PrepareForSleep(self, start):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    address = sys.argv[1]
    bus = dbus.bus.BusConnection(address)
    names = []
    nm = login = None
    if "--no-nm" not in sys.argv:
        nm = NetworkManager(bus)
        names.append(dbus.service.BusName(NM, bus))
    if "--no-logind" not in sys.argv:
        login = Login(bus)
        names.append(dbus.service.BusName(LOGIN, bus))
    loop = GLib.MainLoop()

    def command(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        word = line.strip()
        if word == "quit":
            loop.quit()
            return False
        if word in STATES and nm:
            nm.set(*STATES[word])
        elif word in ("sleep", "wake") and login:
            login.PrepareForSleep(word == "sleep")
        elif word:
            print("unknown " + word, flush=True)
            return True
        # The signals are queued on the connection; flushed before the answer, so a test that
        # reads "ok" knows they are on their way.
        bus.flush()
        print("ok " + word, flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    print("ready", flush=True)
    loop.run()
    del names


if __name__ == "__main__":
    main()
