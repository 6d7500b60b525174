"""A whole "BX vírus ellen" run, driven through the accessibility bus, on each
kind of desktop: bare X11, X11 with a window manager (openbox) and Wayland
(weston). Each ends with "Kilépés" and the program's exit status 0.

A screen reader hears each step's dialog come up: window:activate of the
dialog and the keyboard on "Leállítás". Weston's headless backend has no
seat, so no window there is ever activated or focused; weston in a window of
Xvfb has one.
"""

import os
import re
import signal
import time

from desktop import (DIALOG, MAIN_WINDOW, main, press_stop, qt_at_least, quit_program, require,
                     run_bx)


def focus_comes_to_the_dialog(desktop):
    """The events a screen reader announces a step by: window:activate of the
    dialog and the keyboard on "Leállítás"."""

    def heard(dialog, since):
        desktop.wait_for_event(since, "window:activate of the dialog", type="window:activate",
                               name=DIALOG)
        desktop.wait_for_event(since, "the keyboard on Leállítás",
                               type="object:state-changed:focused", role="push button",
                               name="Leállítás", detail1=1)

    def check(step, dialog, since):
        # Every step: the dialog is hidden and shown again at once for the
        # next one, which on X11 once left it unannounced.
        heard(dialog, since)

    return check


# -- X11 windows, as openbox manages them ------------------------------------
def x_window(desktop, title):
    found = desktop.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(title))
    ids = found.split()
    assert len(ids) == 1, "%d visible X windows named %r" % (len(ids), title)
    return ids[0]


def frame_of(desktop, window):
    """The window's frame as the window manager drew it: x, y, width, height;
    None while the window is not shown in its frame."""
    info = desktop.run("xwininfo", "-id", window)
    extents = re.findall(r"\d+", desktop.run("xprop", "-id", window,
                                             "_NET_FRAME_EXTENTS").split("=")[-1])
    if "IsViewable" not in info or len(extents) != 4:
        return None
    x, y, width, height = (int(re.search(field + r":\s+(-?\d+)", info).group(1)) for field in
                           ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    left, right, top, bottom = (int(v) for v in extents)
    return x - left, y - top, width + left + right, height + top + bottom


def dialog_over_the_main_window(desktop):
    """The dialog lies within the main window's frame, above it, and belongs
    to it."""
    events = focus_comes_to_the_dialog(desktop)

    def check(step, dialog, since):
        events(step, dialog, since)
        main_id, dialog_id = x_window(desktop, MAIN_WINDOW), x_window(desktop, DIALOG)
        frames, seen = [], []

        def placed():
            # The dialog is shown again for each step, and the accessibility
            # bus can tell of it before openbox has framed and placed it, so
            # the frames are read until the dialog is where it stays.
            frames[:] = [frame_of(desktop, main_id), frame_of(desktop, dialog_id)]
            if frames not in seen:
                seen.append(list(frames))
            if None in frames:
                return False
            (mx, my, mw, mh), (dx, dy, dw, dh) = frames
            return mx <= dx and my <= dy and dx + dw <= mx + mw and dy + dh <= my + mh

        desktop.wait_until(placed, 5, lambda: "the dialog %s over the main window %s" %
                           (frames[1], frames[0]))
        for main_frame, dialog_frame in seen:
            print("main window frame %s, dialog frame %s" % (main_frame, dialog_frame))
        stacking = [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", desktop.run(
            "xprop", "-root", "_NET_CLIENT_LIST_STACKING"))]
        assert stacking.index(int(dialog_id)) > stacking.index(int(main_id)), \
            "the dialog is below the main window"
        owner = desktop.run("xprop", "-id", dialog_id, "WM_TRANSIENT_FOR")
        assert int(owner.split("#")[-1], 16) == int(main_id), owner

    return check


def close_button(desktop, app, dialog):
    """The title-bar close button of openbox's frame, clicked."""
    window = x_window(desktop, DIALOG)
    x, y, width, _ = desktop.wait_until(lambda: frame_of(desktop, window), 5,
                                        "the dialog in its frame")
    extents = desktop.run("xprop", "-id", window, "_NET_FRAME_EXTENTS")
    top = int(re.findall(r"\d+", extents.split("=")[-1])[2])
    # The rightmost button of the title bar (openbox's layout "NLIMC").
    desktop.run("xdotool", "mousemove", str(x + width - 9), str(y + top // 2), "sleep", "0.2",
                "click", "1")


def press_stop_with_the_window_manager_held(desktop, app, dialog):
    """Leállítás pressed while openbox is stopped for half a second, as a
    busy machine can hold it: the dialog is hidden and shown again for the
    next step before openbox has taken the hidden one out of its frame."""
    window_manager = desktop.process_named("openbox")
    os.kill(window_manager.pid, signal.SIGSTOP)
    try:
        press_stop(desktop, app, dialog)
        time.sleep(0.5)
    finally:
        os.kill(window_manager.pid, signal.SIGCONT)


def alt_f4(desktop, app, dialog):
    """The window manager's close command (openbox binds it to Alt+F4)."""
    active = desktop.run("xdotool", "getactivewindow").strip()
    assert active == x_window(desktop, DIALOG), "the dialog does not have the keyboard"
    desktop.run("xdotool", "key", "alt+F4")


# -- the cases ----------------------------------------------------------------
def run_case(display, end_steps, check_step=None):
    def case(desktop):
        desktop.start_accessibility_bus()
        desktop.start_pulseaudio()
        display(desktop)
        desktop.start_program()
        app = desktop.application()
        desktop.listen("window:activate", "object:state-changed:focused",
                       "object:text-changed:insert", "object:announcement")
        steps = iter(end_steps)
        check = check_step(desktop) if check_step is not None else None
        run_bx(desktop, app, lambda *step: next(steps)(*step), check)
        # What changes in the main window reaches a screen reader as text.
        for text in ["Aktuális: 2128HZ", "Aktuális: 3713HZ", "Vége"]:
            desktop.wait_for_event(0, "the text %r told" % text, type="object:text-changed:insert",
                                   role="label", name=text)
            # Qt 6.8 and later also announce it, which a screen reader speaks
            # at once (Qt 6.4 has no announcements).
            if qt_at_least(6, 8):
                desktop.wait_for_event(0, "the text %r announced" % text,
                                       type="object:announcement", role="label", name=text)
        for event in desktop.events():
            print("heard: %s %s %r %s" % event)
        quit_program(desktop, app)

    return case


def x11(desktop):
    desktop.start_xvfb()


def openbox(desktop):
    require("xdotool", "xwininfo", "xprop")
    desktop.start_xvfb(window_manager=True)


def wayland(desktop):
    desktop.start_weston()


def wayland_seat(desktop):
    desktop.start_xvfb()
    desktop.start_weston(seat=True)


CASES = {
    "x11": run_case(x11, [press_stop, press_stop], focus_comes_to_the_dialog),
    "openbox": run_case(openbox, [press_stop, press_stop], dialog_over_the_main_window),
    # The window manager slow to let go of the first step's dialog.
    "openbox_held": run_case(openbox, [press_stop_with_the_window_manager_held, press_stop],
                             dialog_over_the_main_window),
    # The dialog's close commands end its step as "Leállítás" does.
    "openbox_close": run_case(openbox, [close_button, alt_f4], focus_comes_to_the_dialog),
    "wayland": run_case(wayland, [press_stop, press_stop]),
    "wayland_seat": run_case(wayland_seat, [press_stop, press_stop], focus_comes_to_the_dialog),
}

if __name__ == "__main__":
    raise SystemExit(main(CASES))
