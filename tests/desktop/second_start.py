"""The program started a second time while it runs, as a second click on its
icon does: the second process ends at once with status 0 without touching the
output's volume, and the first one's window comes forward (with openbox on
X11; on Wayland a program may only ask for attention, so there the check is
that one window stays and the second process ends). The volume the user set
meanwhile is left alone while the program runs, and the one found before it
started goes back at the end.
"""

import re

from desktop import MAIN_WINDOW, find_one, main, press, quit_program, states, windows

BEFORE = 19661  # 30 %, before the program starts
TURNED_DOWN = 26214  # 40 %, set by the user while it runs
FULL = 65536


def sink_volumes(desktop):
    out = desktop.run("pactl", "--server=" + desktop.pulse_server, "get-sink-volume", "t")
    return [int(value) for value in re.findall(r":\s*(\d+)\s*/", out)]


def set_sink_volume(desktop, raw):
    desktop.run("pactl", "--server=" + desktop.pulse_server, "set-sink-volume", "t", str(raw))
    assert sink_volumes(desktop) == [raw, raw], sink_volumes(desktop)


def second_start(desktop, wayland=False):
    desktop.start_accessibility_bus()
    desktop.start_pulseaudio()
    if wayland:
        desktop.start_weston()
    else:
        desktop.start_xvfb(window_manager=True)
    set_sink_volume(desktop, BEFORE)
    desktop.start_program()
    first = desktop.program
    app = desktop.application()
    desktop.wait_until(lambda: sink_volumes(desktop) == [FULL, FULL], 10, "full volume")
    main_window = windows(app)[MAIN_WINDOW]
    # Another window of the program has the keyboard.
    assert press(find_one(main_window, "push button", "Információ"))
    information = desktop.wait_until(lambda: windows(app).get("Információ"), 10,
                                     "the information window")
    if not wayland:
        desktop.wait_until(lambda: "active" in states(information), 10,
                           "the information window active")
    set_sink_volume(desktop, TURNED_DOWN)

    desktop.start_program()
    second = desktop.program
    desktop.program = first
    deadline = 10
    desktop.wait_until(lambda: second.poll() is not None, deadline,
                       "the second start to end within %d s" % deadline)
    assert second.returncode == 0, "the second start ended with status %d" % second.returncode
    assert sink_volumes(desktop) == [TURNED_DOWN, TURNED_DOWN], sink_volumes(desktop)
    assert first.poll() is None, "the first program ended"
    assert sorted(windows(app)) == sorted([MAIN_WINDOW, "Információ"]), sorted(windows(app))
    if not wayland:
        desktop.wait_until(lambda: "active" in states(main_window), 10,
                           "the main window brought forward")

    quit_program(desktop, app)
    assert sink_volumes(desktop) == [BEFORE, BEFORE], sink_volumes(desktop)


CASES = {
    "openbox": second_start,
    "wayland": lambda desktop: second_start(desktop, wayland=True),
}

if __name__ == "__main__":
    raise SystemExit(main(CASES))
