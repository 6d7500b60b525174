"""While a program runs, the machine does not suspend by itself: the window's
run and `drvarden play` hold one inhibitor of automatic suspend from the first
step's start to the run's end, and none otherwise, on each interface a
desktop may offer on its session bus:

- portal: the real desktop portal (xdg-desktop-portal with its GTK back end,
  as on GNOME), which hands the inhibitor on to the GNOME session manager,
  here a recorder standing in for it;
- portal_ends: a recorder standing in for the portal, and each way a run
  ends: "Vége", an error box, SIGTERM in a step, `drvarden play` to its end
  and by Ctrl+C, `tonegen --loop` by Ctrl+C;
- power: the freedesktop power management interface alone;
- gnome: the GNOME session manager alone;
- none: no interface (the commands say once that the machine may suspend);
- never: a portal that takes the request and never answers (the steps run on
  time, and the next interface is asked after a while);
- wayland: the window's run on weston, with a recorder standing in for the
  portal.

The session bus of these cases starts no service by itself, so only what a
case starts is there.
"""

import json
import os
import subprocess
import time

from desktop import (DIALOG, MAIN_WINDOW, find, find_one, main, press, press_stop, quit_program,
                     require, role_of, run_bx, start_on_x11, step_dialog, windows)

COMMAND = os.environ.get("DRVARDEN_COMMAND", "")
TONEGEN = os.environ.get("TONEGEN_COMMAND", "")
REASON = "Frekvenciaprogram szól"
APP_ID = "hu.drvarden.DrVardenFree"
# How soon an inhibitor must be taken after the first step starts, and given
# back after the run ends.
WITHIN = 2.0

INHIBIT = {
    "portal": ("org.freedesktop.portal.Inhibit", "Inhibit"),
    "power": ("org.freedesktop.PowerManagement.Inhibit", "Inhibit"),
    "gnome": ("org.gnome.SessionManager", "Inhibit"),
}
RELEASE = {
    "portal": ("org.freedesktop.portal.Request", "Close"),
    "power": ("org.freedesktop.PowerManagement.Inhibit", "UnInhibit"),
    "gnome": ("org.gnome.SessionManager", "Uninhibit"),
}


class Recorder:
    """The stand-in services, and what they received."""

    def __init__(self, desktop, *services):
        self.log = os.path.join(desktop.folder, "inhibit-%d.jsonl" % len(desktop.processes))
        read_end, write_end = os.pipe()
        here = os.path.dirname(os.path.abspath(__file__))
        process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(here, "inhibit_recorder.py"), self.log] +
            list(services), env=desktop.env, stdout=write_end, stderr=subprocess.STDOUT,
            start_new_session=True)
        os.close(write_end)
        desktop.processes.append(("recorder", process, self.log))
        with os.fdopen(read_end) as said:
            line = said.readline()
        assert line.strip() == "ready", "the recorder did not start: %r" % line

    def calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [json.loads(line) for line in f if line.strip()]

    def of(self, interface, member):
        return [c for c in self.calls() if (c["interface"], c["member"]) == (interface, member)]


def held(recorder, kind):
    """How many inhibitors of that kind are held now."""
    return len(recorder.of(*INHIBIT[kind])) - len(recorder.of(*RELEASE[kind]))


def check_run(desktop, recorder, kind, started, ended, reason=REASON):
    """One inhibitor taken within WITHIN s of started, with the suspend flag
    and the reason, and given back within WITHIN s of ended."""
    desktop.wait_until(lambda: recorder.of(*RELEASE[kind]), WITHIN + 1,
                       "the inhibitor given back")
    taken = recorder.of(*INHIBIT[kind])
    given = recorder.of(*RELEASE[kind])
    assert len(taken) == 1 and len(given) == 1, "taken %s, given back %s" % (taken, given)
    assert taken[0]["t"] - started <= WITHIN, "taken %.2f s after the first step" % (
        taken[0]["t"] - started)
    assert given[0]["t"] - ended <= WITHIN, "given back %.2f s after the end" % (
        given[0]["t"] - ended)
    args = taken[0]["args"]
    if kind == "portal":
        assert args[1] == 4 and args[2].get("reason") == reason, args
        assert given[0]["path"] and given[0]["sender"] == taken[0]["sender"], given
    elif kind == "gnome":
        assert args[3] == 4 and args[2] == reason, args
    else:
        assert args[1] == reason, args
    print("%s: %s %s, given back %s" % (kind, INHIBIT[kind][1], args, RELEASE[kind][1]))


def window_run(desktop, recorder, kind):
    """A whole BX run to "Vége": one inhibitor for both steps, none before
    and none after, the window open all along."""
    app = desktop.application() if desktop.program else start_on_x11(desktop)
    desktop.settle(1.0)
    assert held(recorder, kind) == 0 and not recorder.of(*INHIBIT[kind]), "held while idle"
    marks = {}

    def check_step(step, dialog, since):
        if step == 0:
            marks["started"] = time.monotonic()
        assert held(recorder, kind) <= 1, recorder.calls()

    run_bx(desktop, app, press_stop, check_step)
    ended = time.monotonic()
    check_run(desktop, recorder, kind, marks["started"] - 0.5, ended)
    assert desktop.program.poll() is None, "the window closed"
    return app


def play(desktop, step_ms=1500, signal_after=None):
    """drvarden play bx on the private server; its exit status, stderr, and
    when it started and ended."""
    require(COMMAND)
    env = dict(desktop.env, PULSE_SERVER=desktop.pulse_server)
    started = time.monotonic()
    process = subprocess.Popen([COMMAND, "play", "bx", "--step-ms", str(step_ms)], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if signal_after is not None:
        time.sleep(signal_after)
        process.send_signal(2)
    _, err = process.communicate(timeout=30)
    return process.returncode, err, started, time.monotonic()


def on_interface(kind):
    def case(desktop):
        recorder = Recorder(desktop, kind)
        app = window_run(desktop, recorder, kind)
        quit_program(desktop, app)
        # drvarden play holds its own, from its first step to its end.
        before = len(recorder.calls())
        status, err, started, ended = play(desktop)
        assert status == 0, (status, err)
        assert "suspend" not in err, err
        recorder.log_start = before
        calls = recorder.calls()[before:]
        taken = [c for c in calls if (c["interface"], c["member"]) == INHIBIT[kind]]
        given = [c for c in calls if (c["interface"], c["member"]) == RELEASE[kind] or
                 c["member"] == "gone"]
        assert len(taken) == 1 and given, calls
        assert taken[0]["t"] - started <= WITHIN and given[0]["t"] - ended <= WITHIN, calls
    return case


def portal(desktop):
    """The real portal front end with its GTK back end, which asks the GNOME
    session manager (a recorder here) for the inhibitor."""
    require("/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gtk")
    recorder = Recorder(desktop, "gnome", "screensaver")
    desktop.start_accessibility_bus()
    desktop.start_pulseaudio()
    desktop.start_xvfb()
    portal_env = dict(desktop.env, XDG_CURRENT_DESKTOP="GNOME", GTK_USE_PORTAL="0")
    desktop.start("portal-gtk", ["/usr/libexec/xdg-desktop-portal-gtk", "--replace"],
                  env=portal_env)
    desktop.start("portal", ["/usr/libexec/xdg-desktop-portal", "--replace"], env=portal_env)
    desktop.wait_until(lambda: "org.freedesktop.portal.Desktop" in desktop.run(
        "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
        "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"), 15, "the portal")
    desktop.start_program()
    app = desktop.application()
    window_run(desktop, recorder, "gnome")
    quit_program(desktop, app)


def portal_ends(desktop):
    """Each way a run ends gives the inhibitor back within WITHIN s."""
    recorder = Recorder(desktop, "portal")
    app = window_run(desktop, recorder, "portal")  # to "Vége"
    # SIGTERM in the middle of a step: the program ends, the inhibitor goes.
    main_window = windows(app)[MAIN_WINDOW]
    assert press(find_one(main_window, "push button", "BX vírus ellen"))
    desktop.wait_until(lambda: step_dialog(app, "2128"), 10, "the dialog")
    desktop.wait_until(lambda: held(recorder, "portal") == 1, WITHIN, "an inhibitor held")
    desktop.program.terminate()
    ended = time.monotonic()
    assert desktop.exit_status(15) == 0
    desktop.wait_until(lambda: held(recorder, "portal") == 0 or any(
        c["member"] == "gone" and c["t"] >= ended for c in recorder.calls()), WITHIN,
        "the inhibitor given back after SIGTERM")
    # drvarden play to its end, and stopped by Ctrl+C.
    for signal_after in (None, 1.0):
        before = len(recorder.calls())
        status, err, started, ended = play(desktop, signal_after=signal_after)
        assert status == (0 if signal_after is None else 130), (status, err)
        # What its own connection asked (the window's leaving the bus may be
        # recorded meanwhile).
        def asked():
            return [c for c in recorder.calls()[before:] if c["member"] != "gone"]

        desktop.wait_until(lambda: len(asked()) >= 2, WITHIN, "drvarden's inhibitor given back")
        calls = asked()
        assert [c["member"] for c in calls] == ["Inhibit", "Close"], calls
        assert calls[0]["args"][2]["reason"] == REASON, calls
        assert calls[1]["t"] - ended <= WITHIN, calls
    # tonegen --loop, stopped by Ctrl+C.
    require(TONEGEN)
    before = len(recorder.calls())
    env = dict(desktop.env, PULSE_SERVER=desktop.pulse_server)
    tone = subprocess.Popen([TONEGEN, "--frequency", "440", "--loop"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def tonegen_asked():
        return [c for c in recorder.calls()[before:] if c["member"] == "Inhibit"]

    taken = desktop.wait_until(tonegen_asked, 10, "tonegen's inhibitor")[0]
    assert taken["args"][2]["reason"] == "Hang szól", taken
    tone.send_signal(2)
    tone.wait(timeout=10)
    ended = time.monotonic()
    given = desktop.wait_until(
        lambda: [c for c in recorder.of(*RELEASE["portal"]) if c["sender"] == taken["sender"]],
        WITHIN, "tonegen's inhibitor given back")
    assert given[0]["t"] - ended <= WITHIN, given


def error_box(desktop):
    """With no sound server the first step shows the box: the inhibitor is
    given back before the box, and the window stays."""
    recorder = Recorder(desktop, "portal")
    app = start_on_x11(desktop, sound=False, window_manager=True,
                       extra_env={"PULSE_SERVER": "unix:/nonexistent",
                                  "SDL_AUDIODRIVER": "pulseaudio"})
    assert press(find_one(windows(app)[MAIN_WINDOW], "push button", "BX vírus ellen"))

    def box():
        for window in windows(app).values():
            if role_of(window) in ("alert", "dialog") and find(window, "label"):
                return window
        return None

    found = desktop.wait_until(box, 10, "the error box")
    # The run ended as the first step failed, before the box: the request
    # may not even have left the program, and whatever was taken is given
    # back while the box is up.
    desktop.settle(WITHIN)
    assert held(recorder, "portal") == 0, recorder.calls()
    print("while the box is up: %s" % [c["member"] for c in recorder.calls()])
    assert DIALOG not in windows(app)
    assert press(find_one(found, "push button", "OK"))
    desktop.wait_until(lambda: len(windows(app)) == 1, 10, "the box to go")
    quit_program(desktop, app)


def none(desktop):
    """No interface: the window runs as before; drvarden says once that the
    machine may suspend and plays to its end."""
    app = start_on_x11(desktop)
    run_bx(desktop, app, press_stop)
    quit_program(desktop, app)
    status, err, _, _ = play(desktop)
    assert status == 0, (status, err)
    said = [line for line in err.splitlines() if "may suspend" in line]
    assert len(said) == 1, err
    print("drvarden said: %s" % said[0])


def never(desktop):
    """A portal that never answers delays nothing: the window's steps come
    and go as asked, drvarden plays on time; the power management interface
    is asked once the portal has had its time."""
    recorder = Recorder(desktop, "portal:never", "power")
    app = start_on_x11(desktop)
    started = time.monotonic()
    run_bx(desktop, app, press_stop)
    assert time.monotonic() - started < 10, "the run took %.1f s" % (time.monotonic() - started)
    assert len(recorder.of(*INHIBIT["portal"])) == 1, recorder.calls()
    quit_program(desktop, app)
    status, err, started, ended = play(desktop, step_ms=4000)
    assert status == 0, (status, err)
    assert ended - started < 8 + WITHIN, "drvarden took %.1f s" % (ended - started)
    # The portal's time is up after 5 s, within the 8 s program: the next
    # interface holds the rest of it, and the inhibitor goes with the end.
    taken = [c for c in recorder.of(*INHIBIT["power"]) if c["t"] >= started]
    assert len(taken) == 1 and taken[0]["t"] - started < 5 + WITHIN, recorder.calls()
    given = [c for c in recorder.of(*RELEASE["power"]) if c["t"] >= started]
    assert given and given[0]["t"] - ended <= WITHIN, recorder.calls()


def wayland(desktop):
    """The window's BX run on Wayland (weston): one inhibitor for the run."""
    recorder = Recorder(desktop, "portal")
    desktop.start_accessibility_bus()
    desktop.start_pulseaudio()
    desktop.start_weston()
    desktop.start_program()
    app = window_run(desktop, recorder, "portal")
    quit_program(desktop, app)


CASES = {
    "portal": portal,
    "portal_ends": portal_ends,
    "power": on_interface("power"),
    "gnome": on_interface("gnome"),
    "error_box": error_box,
    "none": none,
    "never": never,
    "wayland": wayland,
}

if __name__ == "__main__":
    raise SystemExit(main(CASES, activation=False))
