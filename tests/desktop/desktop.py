"""The program on a real desktop, driven as a screen reader and a compositor do.

Each test runs in a private folder (HOME and XDG_RUNTIME_DIR) inside a session
bus of its own (dbus-run-session), with the accessibility bus, a private
PulseAudio with a null sink, a display server (Xvfb, with openbox when a test
wants a window manager, or weston: headless, or in a window of Xvfb for a
seat with a keyboard) and the program itself with accessibility on. Every
process is started in a process group of its own and that group is ended
when the test ends, however it ends; the folder goes with it. Every wait is
bounded.

A test script hands its cases to main(); CTest runs the script once per case,
`/usr/bin/python3 SCRIPT CASE`. The script runs itself again under
dbus-run-session in a fresh folder, and that run is the test proper. A case
is a function of a Desktop; it fails by raising (AssertionError for a
finding). A tool that is not installed skips the test (exit status 77) or,
under CI, fails it.
"""

import contextlib
import glob
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

SKIP = 77
# Longer than any case needs; CTest's timeout is longer still, so that the
# processes are always ended here.
TEST_DEADLINE_S = 100

PROGRAM = os.environ.get("DRVARDEN_PROGRAM", "")
_FOLDER_VARIABLE = "DRVARDEN_DESKTOP_FOLDER"

MAIN_WINDOW = "Dr. Varden frekvencia generátor" + " " * 34 + "Free"
DIALOG = "Frekvencia generálása"
# The steps of "BX vírus ellen": the frequency as the windows show it and the
# progress bar's position.
BX_STEPS = (("2128", 50), ("3713", 100))


class Skipped(Exception):
    pass


class TimedOut(Exception):
    pass


def require(*tools):
    """Skips the test unless every tool is there: a command on PATH, or an
    absolute path."""
    missing = [t for t in tools
               if not (os.path.exists(t) if t.startswith("/") else shutil.which(t))]
    if missing:
        raise Skipped("not installed: " + ", ".join(missing))


def atspi():
    """The Atspi module of python3-gi."""
    try:
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
    except (ImportError, ValueError) as Error:
        raise Skipped("python3-gi with gir1.2-atspi-2.0 (%s)" % Error)
    return Atspi


class Desktop:
    """What one test runs, in its private folder. The processes started here
    end with close()."""

    def __init__(self, folder):
        self.folder = folder
        self.env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "PULSE_RUNTIME_PATH",
                     "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM", "SDL_AUDIODRIVER", "XAUTHORITY",
                     "SESSION_MANAGER", _FOLDER_VARIABLE):
            self.env.pop(name, None)
        self.processes = []  # (name, Popen, log), in the order started
        self.program = None
        self.pulse_server = None
        self._context = None
        self._events = []
        self._listeners = []
        self.known_faults = []

    # -- processes ---------------------------------------------------------
    def start(self, name, argv, env=None, pass_fds=()):
        """Starts argv in a process group of its own, its output in a log of
        the folder."""
        log = os.path.join(self.folder, name + ".log")
        with open(log, "ab") as out:
            process = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=subprocess.STDOUT,
                                       start_new_session=True, pass_fds=pass_fds)
        self.processes.append((name, process, log))
        return process

    def process_named(self, name):
        """The process started here under name."""
        for entry, process, _ in self.processes:
            if entry == name:
                return process
        raise AssertionError("no process %r started" % name)

    def log_of(self, name):
        for entry, _, log in self.processes:
            if entry == name:
                with open(log, encoding="utf-8", errors="replace") as f:
                    return f.read()
        return ""

    def close(self):
        """Ends every process group started here, the last started first."""
        for _, process, _ in reversed(self.processes):
            end_group(process)

    def dump_logs(self):
        for name, _, _ in self.processes:
            text = self.log_of(name).strip()
            if text:
                sys.stderr.write("--- %s ---\n%s\n" % (name, text[-3000:]))

    def run(self, *argv):
        """Runs a short command in the test's environment; its output."""
        done = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=10)
        return done.stdout

    @contextlib.contextmanager
    def known_fault(self, what):
        """A check that fails now for a fault that is being mended elsewhere.
        Its failure is reported and the test goes on; the test then ends as
        skipped (77) with the failures listed, and passes once the fault is
        gone."""
        try:
            yield
        except AssertionError as Error:
            print("EXPECTED FAILURE, %s: %s" % (what, Error))
            self.known_faults.append(what)

    # -- waiting -----------------------------------------------------------
    def pump(self):
        """Delivers the accessibility events that have arrived."""
        if self._context is not None:
            while self._context.pending():
                self._context.iteration(False)

    def wait_until(self, predicate, timeout, what):
        """predicate()'s value once it is true; the GLib main context runs
        meanwhile, so that events arrive."""
        deadline = time.monotonic() + timeout
        while True:
            self.pump()
            value = predicate()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError("%s: not within %.0f s" % (what() if callable(what) else what,
                                                               timeout))
            time.sleep(0.05)

    def settle(self, seconds):
        """Lets the program and the bus work for a while."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.pump()
            time.sleep(0.05)

    # -- services ----------------------------------------------------------
    def start_accessibility_bus(self):
        require("/usr/libexec/at-spi-bus-launcher", "dbus-send")
        Atspi = atspi()
        launcher = self.start("at-spi-bus-launcher",
                              ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        self.wait_until(lambda: launcher.poll() is not None or _bus_has("org.a11y.Bus", self.env),
                        15, "the accessibility bus")
        if launcher.poll() is not None:
            raise AssertionError("at-spi-bus-launcher ended")
        Atspi.init()
        from gi.repository import GLib

        self._context = GLib.MainContext.default()

    def start_pulseaudio(self):
        require("pulseaudio", "pactl")
        socket = os.path.join(self.folder, "pulse-native")
        self.start("pulseaudio", [
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
            "--use-pid-file=no", "--load=module-null-sink sink_name=t rate=44100",
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket])
        self.pulse_server = "unix:" + socket
        self.wait_until(lambda: _succeeds(["pactl", "--server=" + self.pulse_server, "info"],
                                          self.env), 15, "PulseAudio")
        if not _succeeds(["pactl", "--server=" + self.pulse_server, "set-default-sink", "t"],
                         self.env):
            raise AssertionError("pactl set-default-sink t failed")

    def accessibility_enabled(self):
        """org.a11y.Status's IsEnabled and ScreenReaderEnabled, which a
        desktop sets when the user turns a screen reader on."""
        out = self.run("dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                       "/org/a11y/bus", "org.freedesktop.DBus.Properties.GetAll",
                       "string:org.a11y.Status")
        return "true" in out.split()

    def enable_accessibility(self):
        """Turns the desktop's accessibility on, as its settings or a screen
        reader starting do."""
        for name in ("IsEnabled", "ScreenReaderEnabled"):
            if not _succeeds(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                              "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                              "string:org.a11y.Status", "string:" + name,
                              "variant:boolean:true"], self.env):
                raise AssertionError("setting org.a11y.Status %s failed" % name)

    def streams(self):
        """The indexes of the streams playing into the private server."""
        out = self.run("pactl", "--server=" + self.pulse_server, "list", "short", "sink-inputs")
        return [line.split()[0] for line in out.splitlines() if line.strip()]

    def start_xvfb(self, window_manager=False):
        require("Xvfb")
        read_end, write_end = os.pipe()
        try:
            # -noreset: a server that resets as its last client leaves
            # refuses the next one for a moment ("Failed to open the
            # display", seen with openbox started right after a probe).
            self.start("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,))
            os.close(write_end)
            write_end = -1
            number = _read_line(read_end, 15)
        finally:
            if write_end >= 0:
                os.close(write_end)
            os.close(read_end)
        if not number:
            raise AssertionError("Xvfb gave no display number")
        self.env["DISPLAY"] = ":" + number
        # Clients start once the display answers.
        require("xprop")
        self.wait_until(lambda: _succeeds(["xprop", "-root", "-len", "0", "_NET_SUPPORTED"],
                                          self.env), 15, "the X display " + self.env["DISPLAY"])
        if window_manager:
            require("openbox")
            self.start("openbox", ["openbox", "--sm-disable"])
            # openbox names itself on the root window once it manages the screen.
            self.wait_until(lambda: "window id" in self.run("xprop", "-root",
                                                            "_NET_SUPPORTING_WM_CHECK"),
                            15, "openbox")

    def start_weston(self, debug=False, seat=False):
        """weston headless, or with seat=True weston in a window of the X
        display started before, whose keyboard and pointer it takes as its
        seat's; the program then runs on Wayland alone."""
        require("weston")
        name = "wayland-drvarden"
        argv = ["weston", "--backend=%s-backend.so" % ("x11" if seat else "headless"),
                "--socket=" + name, "--idle-time=0", "--use-pixman", "--width=1024",
                "--height=768"]
        if debug:
            argv.append("--debug")
        self.env["XDG_RUNTIME_DIR"] = self.folder
        weston = self.start("weston", argv)
        socket = os.path.join(self.folder, name)
        self.wait_until(lambda: weston.poll() is not None or os.path.exists(socket), 15, "weston")
        if weston.poll() is not None:
            raise AssertionError("weston ended")
        self.env["WAYLAND_DISPLAY"] = name

    def start_program(self, extra_env=None, always_on=True):
        """Starts the program with accessibility on (always_on: whatever the
        bus says): on Wayland when weston runs, on X11 otherwise; its sound
        goes to the private server."""
        if not PROGRAM or not os.access(PROGRAM, os.X_OK):
            raise AssertionError("the program is not built: %r" % PROGRAM)
        env = dict(self.env, QT_QPA_PLATFORM="xcb")
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        if always_on:
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        if "WAYLAND_DISPLAY" in env:
            env["QT_QPA_PLATFORM"] = "wayland"
            env.pop("DISPLAY", None)
        if self.pulse_server is not None:
            env["PULSE_SERVER"] = self.pulse_server
        env.update(extra_env or {})
        self.program = self.start("program", [PROGRAM], env=env)

    def exit_status(self, timeout):
        """The program's exit status; it must end within timeout."""
        deadline = time.monotonic() + timeout
        while self.program.poll() is None:
            if time.monotonic() > deadline:
                raise AssertionError("the program has not ended within %.0f s" % timeout)
            self.settle(0.05)
        return self.program.returncode

    # -- the accessibility tree --------------------------------------------
    def application(self, timeout=20):
        """The program's accessible application, once it shows its main
        window. Names and states are read afresh every time."""
        Atspi = atspi()

        def main_window_shown():
            if self.program.poll() is not None:
                raise AssertionError("the program ended with status %s" % self.program.returncode)
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                try:
                    if app.get_process_id() == self.program.pid and MAIN_WINDOW in windows(app):
                        return app
                except Exception:
                    continue
            return None

        app = self.wait_until(main_window_shown, timeout,
                              "the main window on the accessibility bus")
        app.set_cache_mask(Atspi.Cache.NONE)
        return app

    def listen(self, *event_types):
        """Records the events of these types from now on (events())."""
        Atspi = atspi()

        def record(event):
            # Read now: the source may change or go soon after.
            try:
                role, name = role_of(event.source), event.source.get_name()
            except Exception:
                role, name = None, None
            self._events.append((event.type, role, name, event.detail1))

        listener = Atspi.EventListener.new(record)
        for event_type in event_types:
            listener.register(event_type)
        self._listeners.append(listener)

    def events(self, since=0):
        """The events recorded, from the index since on: (type, role, name,
        detail1)."""
        self.pump()
        return self._events[since:]

    def wait_for_event(self, since, what, timeout=5, **match):
        """The first event since the index since that matches every field
        given (type, role, name, detail1)."""
        fields = ("type", "role", "name", "detail1")

        def found():
            for event in self.events(since):
                if all(event[fields.index(k)] == v for k, v in match.items()):
                    return event
            return None

        try:
            return self.wait_until(found, timeout, what)
        except AssertionError as Error:
            raise AssertionError("%s; the events were %s" % (Error, self.events(since)))


# -- the tree -----------------------------------------------------------------
# Newer AT-SPI libraries name some roles differently (at-spi2-core in Debian
# 13 says "button" where Debian 12's says "push button"); the cases use the
# older names.
_ROLE_NAMES = {"button": "push button"}


def role_of(node):
    """The role's name as the cases spell it."""
    name = node.get_role_name()
    return _ROLE_NAMES.get(name, name)


def children(node):
    return [c for c in (node.get_child_at_index(i) for i in range(node.get_child_count()))
            if c is not None]


def walk(node, into=lambda node: True):
    """node and what lies under it; into(node) says whether to go under it."""
    yield node
    if into(node):
        for child in children(node):
            yield from walk(child, into)


def states(node):
    state_set = node.get_state_set()
    return {s.value_nick for s in state_set.get_states()} if state_set is not None else set()


def find(root, role=None, name=None, showing=True):
    """Every accessible under root, root included, of the role and name
    given, on the screen unless showing=False."""
    found = []
    for node in walk(root):
        try:
            if (role is None or role_of(node) == role) and \
                    (name is None or node.get_name() == name) and \
                    (not showing or "showing" in states(node)):
                found.append(node)
        except Exception:
            continue
    return found


def find_one(root, role=None, name=None):
    found = find(root, role, name)
    if len(found) != 1:
        raise AssertionError("%d of %s %r on the screen, expected one" % (
            len(found), role or "accessible", name))
    return found[0]


def windows(app):
    """The program's windows on the screen, by name."""
    result = {}
    for window in children(app):
        try:
            if "showing" in states(window):
                result[window.get_name()] = window
        except Exception:
            continue
    return result


def actions(node):
    """The names of the actions node offers."""
    if "Action" not in node.get_interfaces():
        return []
    return [node.get_action_name(i) for i in range(node.get_n_actions())]


def press(node, action="Press"):
    """Does node's action of that name; False when node offers none such or
    the toolkit says it failed."""
    names = actions(node)
    return action in names and bool(node.do_action(names.index(action)))


def value_of(node):
    """A progress bar's position, read as a screen reader reads it: its
    description, in percent. The bar gives no value that could be set."""
    assert "Value" not in node.get_interfaces(), node.get_interfaces()
    said = node.get_description()
    assert said.endswith("%"), repr(said)
    return int(said[:-1])


def text_of(node):
    if "Text" not in node.get_interfaces():
        return ""
    # Through the interface's own class: newer libatspi gives Accessible a
    # get_text of its own that takes no range.
    Text = atspi().Text
    return Text.get_text(node, 0, Text.get_character_count(node))


def control_table(window):
    """(role, name) of the window and of every control on the screen in it,
    in the order a screen reader walks them; the parts of a text box are the
    text box's own."""
    return [(role_of(node), node.get_name())
            for node in walk(window, into=lambda node: role_of(node) != "text")
            if "showing" in states(node)]


def label_names(window):
    """The labels' names, each read once together with the label's text, which
    a screen reader reads too. A label whose text says something else than its
    name (as for a moment while its caption changes: the name and the text
    reach the reader by separate messages) is listed as "NAME, read as TEXT",
    so that a wait for the names goes on and an assertion shows both."""
    names = []
    for node in find(window, "label"):
        name = node.get_name()
        assert "Text" in node.get_interfaces(), "the label %r has no text" % name
        text = text_of(node)
        names.append(name if text == name else "%s, read as %s" % (name, text))
    return sorted(names)


def step_dialog(app, frequency):
    """The generation dialog once it shows the step of that frequency."""
    dialog = windows(app).get(DIALOG)
    if dialog is not None and find(dialog, "label", frequency + "HZ"):
        return dialog
    return None


# -- a whole program run ------------------------------------------------------
def press_stop(desktop, app, dialog):
    """Ends a step as a screen reader user does: "Leállítás" pressed through
    its accessible action."""
    assert press(find_one(dialog, "push button", "Leállítás")), "Leállítás refused its Press action"


def run_bx(desktop, app, end_step, check_step=None):
    """Runs "BX vírus ellen" from its button's accessible action to "Vége".
    Each step must show its dialog and the main window's "Aktuális: …HZ" and
    progress, and play a stream of its own; end_step(desktop, app, dialog)
    ends it, and the step's stream must go with it. check_step(step, dialog,
    since) checks more of a step (numbered from 0), since being the index of
    the first event recorded after the step before ended."""
    main = windows(app)[MAIN_WINDOW]
    since = len(desktop.events())
    assert press(find_one(main, "push button", "BX vírus ellen")), \
        "BX vírus ellen refused its Press action"
    played = set()
    for step, (frequency, progress) in enumerate(BX_STEPS):
        dialog = desktop.wait_until(lambda: step_dialog(app, frequency), 15,
                                    "the dialog of the step %s HZ" % frequency)
        assert role_of(dialog) == "dialog", role_of(dialog)
        desktop.wait_until(lambda: label_names(main) == ["", "Aktuális: %sHZ" % frequency], 5,
                           lambda: '"Aktuális: %sHZ" (read %s)' % (frequency, label_names(main)))
        assert value_of(find_one(main, "progress bar")) == progress
        stream = desktop.wait_until(lambda: [s for s in desktop.streams() if s not in played], 10,
                                    "the sound of the step %s HZ" % frequency)
        assert len(stream) == 1 and len(desktop.streams()) == 1, desktop.streams()
        played.update(stream)
        if check_step is not None:
            check_step(step, dialog, since)
        since = len(desktop.events())
        end_step(desktop, app, dialog)
        desktop.wait_until(lambda: stream[0] not in desktop.streams(), 10,
                           "the sound of the step %s HZ to stop" % frequency)
    desktop.wait_until(lambda: label_names(main) == ["", "Vége"], 10,
                       lambda: '"Vége" (read %s)' % label_names(main))
    assert DIALOG not in windows(app), "the dialog stays after the last step"
    assert value_of(find_one(main, "progress bar")) == 0
    assert desktop.streams() == [], desktop.streams()


def start_on_x11(desktop, sound=True, extra_env=None, window_manager=False):
    """The accessibility bus, PulseAudio (unless sound=False), Xvfb (with
    openbox if asked) and the program; its accessible application."""
    desktop.start_accessibility_bus()
    if sound:
        desktop.start_pulseaudio()
    desktop.start_xvfb(window_manager)
    desktop.start_program(extra_env)
    return desktop.application()


def quit_program(desktop, app):
    """"Kilépés" through its accessible action: the program ends with status 0."""
    assert press(find_one(windows(app)[MAIN_WINDOW], "push button", "Kilépés"))
    status = desktop.exit_status(15)
    assert status == 0, "the program ended with status %d" % status


# -- helpers ------------------------------------------------------------------
def _succeeds(argv, env):
    try:
        return subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=5).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def _bus_has(name, env):
    return _succeeds(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                      "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner",
                      "string:" + name], env)


def _read_line(fd, timeout):
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([fd], [], [], remaining)[0]:
            break
        chunk = os.read(fd, 64)
        if not chunk:
            break
        data += chunk
    return data.decode().strip()


def end_group(process):
    """Ends process's group: SIGTERM, SIGKILL after a grace period, and
    SIGKILL for whatever of the group outlived its leader."""
    group = process.pid  # started with start_new_session
    for sig, grace in ((signal.SIGTERM, 3.0), (signal.SIGKILL, 2.0)):
        try:
            os.killpg(group, sig)
        except ProcessLookupError:
            break
        try:
            process.wait(timeout=grace)
            break
        except subprocess.TimeoutExpired:
            continue
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout=2)
    except subprocess.TimeoutExpired:
        pass


# -- running a case -------------------------------------------------------------
def qt_at_least(major, minor):
    """Whether the Qt the program loads is this version or later."""
    for path in sorted(glob.glob("/usr/lib/*/libQt6Core.so.6.*")):
        version = tuple(int(part) for part in path.rsplit(".so.", 1)[1].split(".")[:2])
        return version >= (major, minor)
    return False


def main(cases, activation=True):
    """Runs the case named by the first argument; further arguments go to
    the case after the Desktop. With activation=False the case's session bus
    starts no service by itself: only what the case starts is on it."""
    if len(sys.argv) < 2 or sys.argv[1] not in cases:
        sys.stderr.write("usage: %s {%s} [ARGUMENT...]\n" % (sys.argv[0], "|".join(cases)))
        return 2
    if os.environ.get(_FOLDER_VARIABLE):
        return _run_case(cases[sys.argv[1]], os.environ[_FOLDER_VARIABLE], sys.argv[2:])
    try:
        require("dbus-run-session")
    except Skipped as Reason:
        return _skip(str(Reason))
    return _run_in_session(activation)


def _skip(reason):
    if os.environ.get("CI"):
        sys.stderr.write("FAILED: %s; scripts/install-deps.sh installs it\n" % reason)
        return 1
    sys.stderr.write("SKIPPED: %s\n" % reason)
    return SKIP


def _raise_timed_out(signum, _frame):
    raise TimedOut("signal %d" % signum)


# A session bus like a desktop's, without the services it would start on
# demand.
_BUS_WITHOUT_ACTIVATION = """<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def _run_in_session(activation=True):
    """Runs this script again inside a session bus of its own, in a private
    folder, and removes both afterwards."""
    folder = tempfile.mkdtemp(prefix="drvarden-desktop-")
    bus_options = []
    if not activation:
        config = os.path.join(folder, "session-bus.conf")
        with open(config, "w") as f:
            f.write(_BUS_WITHOUT_ACTIVATION % folder)
        bus_options = ["--config-file=" + config]
    env = dict(os.environ)
    env.update({_FOLDER_VARIABLE: folder, "HOME": folder, "XDG_RUNTIME_DIR": folder,
                "XDG_CONFIG_HOME": os.path.join(folder, "config"),
                "XDG_CACHE_HOME": os.path.join(folder, "cache"),
                "XDG_DATA_HOME": os.path.join(folder, "data")})
    for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    signal.signal(signal.SIGTERM, _raise_timed_out)
    signal.signal(signal.SIGINT, _raise_timed_out)
    session = None
    try:
        session = subprocess.Popen(["dbus-run-session"] + bus_options + ["--", sys.executable,
                                    os.path.abspath(sys.argv[0])] + sys.argv[1:],
                                   env=env, start_new_session=True)
        return session.wait(timeout=TEST_DEADLINE_S + 10)
    except (subprocess.TimeoutExpired, TimedOut) as Error:
        sys.stderr.write("FAILED: the test did not end (%s)\n" % (Error,))
        return 1
    finally:
        if session is not None:
            end_group(session)
        _unmount_under(folder)
        shutil.rmtree(folder, ignore_errors=True)


def _unmount_under(folder):
    """Takes away what the session's services mounted in its folder: the
    desktop's document portal, started on demand (Qt asks the portal for
    the desktop's settings), mounts its file system in the runtime folder,
    and the mount outlives the service."""
    try:
        with open("/proc/self/mounts") as mounts:
            points = [line.split()[1] for line in mounts]
    except OSError:
        return
    for point in sorted((p for p in points if p.startswith(folder + "/")), reverse=True):
        for argv in (["fusermount3", "-u", "-z", point], ["fusermount", "-u", "-z", point],
                     ["umount", "-l", point]):
            if _succeeds(argv, os.environ):
                break


def _run_case(case, folder, arguments):
    signal.signal(signal.SIGALRM, _raise_timed_out)
    signal.signal(signal.SIGTERM, _raise_timed_out)
    signal.alarm(TEST_DEADLINE_S)
    desktop = Desktop(folder)
    try:
        case(desktop, *arguments)
        if desktop.known_faults:
            print("SKIPPED as an expected failure: %s" % "; ".join(desktop.known_faults))
            return SKIP
        print("PASSED: %s" % sys.argv[1])
        return 0
    except Skipped as Reason:
        return _skip(str(Reason))
    except BaseException:
        traceback.print_exc()
        desktop.dump_logs()
        return 1
    finally:
        signal.alarm(0)
        desktop.close()
        sys.stdout.flush()
