"""The program as a screen reader finds it on X11: the role and name of every
control, the error box when there is no sound (with a window manager, which
gives the keyboard back to the main window after it), and the main window out
of reach of the screen reader's actions while a step runs; and a program
started before the desktop's accessibility was turned on, found afterwards on
X11 and on Wayland.
"""

from desktop import (DIALOG, MAIN_WINDOW, actions, control_table, find, find_one, label_names,
                     main, press, press_stop, quit_program, role_of, run_bx, start_on_x11, states,
                     step_dialog, text_of, value_of, windows)


def main_window_controls(current):
    """The main window's, with current as the label of the current step."""
    return [
        ("frame", MAIN_WINDOW),
        ("label", ""),  # "Vége" once a program has run
        ("progress bar", "Előrehaladás"),
        ("image", "Oszcilloszkóp: szinusz és négyszög jel"),  # the picture, in words
        ("push button", "Információ"),
        ("push button", "Kilépés"),
        ("push button", "BX vírus ellen"),
        ("push button", "Varden alap "),
        ("label", current),
        ("panel", "Kimenő jel formája"),
        ("radio button", "Négyszög"),
        ("radio button", "Szinusz"),
    ]


# Role and name of each window and of every control on the screen in it, in
# the order a screen reader walks them.
CONTROLS = {
    "the main window": (MAIN_WINDOW, main_window_controls("")),
    "the information window": ("Információ", [
        ("frame", "Információ"),
        ("text", "Információ"),  # the usage text, named by its window
    ]),
    "the main window during a step": (MAIN_WINDOW, main_window_controls("Aktuális: 2128HZ")),
    "the generation dialog": (DIALOG, [
        ("dialog", DIALOG),
        ("label", "2128HZ"),
        ("push button", "Leállítás"),
    ]),
}


def controls(desktop):
    app = start_on_x11(desktop)
    main_window = windows(app)[MAIN_WINDOW]
    seen = {"the main window": control_table(main_window)}
    assert press(find_one(main_window, "push button", "Információ"))
    information = desktop.wait_until(lambda: windows(app).get("Információ"), 10,
                                     "the information window")
    seen["the information window"] = control_table(information)
    usage_box = find_one(information, "text", "Információ")
    usage = text_of(usage_box)
    assert usage.startswith("A program használata:"), usage[:80]
    # Read, not written.
    assert "read-only" in states(usage_box) and "editable" not in states(usage_box), \
        states(usage_box)
    assert "EditableText" not in usage_box.get_interfaces(), usage_box.get_interfaces()
    assert press(find_one(main_window, "push button", "BX vírus ellen"))
    dialog = desktop.wait_until(lambda: step_dialog(app, "2128"), 10, "the generation dialog")
    seen["the main window during a step"] = control_table(main_window)
    seen["the generation dialog"] = control_table(dialog)

    wrong = []
    for what, (window, expected) in CONTROLS.items():
        if seen[what] != expected:
            wrong.append("%s (%r):\n  read     %s\n  expected %s" % (what, window, seen[what],
                                                                     expected))
    assert not wrong, "\n".join(wrong)


def error_box(desktop):
    """With no sound server the first step shows the box, and the main window
    takes the keyboard again once it is gone."""
    app = start_on_x11(desktop, sound=False, window_manager=True,
                extra_env={"PULSE_SERVER": "unix:/nonexistent", "SDL_AUDIODRIVER": "pulseaudio"})
    desktop.listen("window:activate", "object:state-changed:focused")
    main_window = windows(app)[MAIN_WINDOW]
    desktop.wait_until(lambda: "active" in states(main_window), 10, "the main window active")
    had_keyboard = [node.get_name() for node in find(main_window) if "focused" in states(node)]
    assert len(had_keyboard) == 1, "the keyboard in the main window: %s" % had_keyboard
    since = len(desktop.events())
    assert press(find_one(main_window, "push button", "BX vírus ellen"))
    text = "BASS.dll nem töltődött be!\n(error code: 4)"

    def box():
        for window in windows(app).values():
            if role_of(window) in ("alert", "dialog") and find(window, "label", text):
                return window
        return None

    found = desktop.wait_until(box, 10, "the box %r" % text)
    print("the box: %s %r, its text %r" % (role_of(found), found.get_name(), text))
    assert role_of(found) == "alert", role_of(found)
    assert DIALOG not in windows(app), "a step began"
    desktop.wait_for_event(since, "window:activate of the box", type="window:activate",
                           role="alert")
    desktop.wait_for_event(since, "the keyboard on OK", type="object:state-changed:focused",
                           role="push button", name="OK", detail1=1)
    since = len(desktop.events())
    assert press(find_one(found, "push button", "OK"))
    desktop.wait_until(lambda: len(windows(app)) == 1, 10, "the box to go")
    desktop.wait_for_event(since, "window:activate of the main window", type="window:activate",
                           name=MAIN_WINDOW)
    desktop.wait_for_event(since, "the keyboard back on %s" % had_keyboard,
                           type="object:state-changed:focused", name=had_keyboard[0], detail1=1)
    assert label_names(main_window) == ["", ""], label_names(main_window)
    assert "sensitive" in states(find_one(main_window, "push button", "BX vírus ellen"))
    quit_program(desktop, app)


def blocked_during_step(desktop):
    """While a step runs, every action a screen reader had found on the main
    window's controls before the step is refused and changes nothing; the
    step runs on, and ends as usual."""
    app = start_on_x11(desktop)
    main_window = windows(app)[MAIN_WINDOW]
    # The actions as a screen reader read them before the step, by index;
    # "Kilépés" last, as it would end the program.
    offered = []
    for node in find(main_window):
        if actions(node):
            offered.append((node, "%s %r" % (role_of(node), node.get_name()),
                            actions(node)))
    offered.sort(key=lambda entry: "Kilépés" in entry[1])
    # Four buttons and two radio buttons; the progress bar offers none.
    assert len(offered) == 6, "actions found before the step: %s" % [
        (what, names) for _, what, names in offered]
    assert press(find_one(main_window, "push button", "BX vírus ellen"))
    dialog = desktop.wait_until(lambda: step_dialog(app, "2128"), 10, "the generation dialog")
    stream = desktop.wait_until(desktop.streams, 10, "the sound of the step")

    accepted = []
    for node, what, names in offered:
        for index, name in enumerate(names):
            try:
                if node.do_action(index):
                    accepted.append("%s of %s" % (name, what))
            except Exception:
                pass  # refused
    # A pressed button clicks a moment later.
    desktop.settle(1.0)

    changed = []
    expectations = [
        ("the program runs", lambda: desktop.program.poll() is None),
        ("the dialog stays", lambda: step_dialog(app, "2128") is not None),
        ("no other window shows", lambda: sorted(windows(app)) == sorted([MAIN_WINDOW, DIALOG])),
        ('"Aktuális: 2128HZ" stays', lambda: label_names(main_window) == ["", "Aktuális: 2128HZ"]),
        ("the progress stays", lambda: value_of(find_one(main_window, "progress bar")) == 50),
        ('"Négyszög" stays chosen', lambda: "checked" in states(
            find_one(main_window, "radio button", "Négyszög"))),
        ('"Szinusz" stays unchosen', lambda: "checked" not in states(
            find_one(main_window, "radio button", "Szinusz"))),
        ("the keyboard stays on Leállítás", lambda: "focused" in states(
            find_one(dialog, "push button", "Leállítás"))),
        ("the step's sound plays on", lambda: desktop.streams() == stream),
    ]
    for what, holds in expectations:
        try:
            if not holds():
                changed.append(what)
        except Exception as Error:
            changed.append("%s (%s)" % (what, Error))
    assert not changed, "not so after the actions: %s (accepted: %s)" % (changed, accepted)
    assert not accepted, "accepted: %s" % accepted

    for frequency in ("2128", "3713"):
        press_stop(desktop, app, desktop.wait_until(lambda: step_dialog(app, frequency), 10,
                                                    "the dialog of %s HZ" % frequency))
    desktop.wait_until(lambda: label_names(main_window) == ["", "Vége"], 10,
                       lambda: '"Vége" (read %s)' % label_names(main_window))
    quit_program(desktop, app)


def late_accessibility(desktop, wayland=False):
    """A program started while the desktop's accessibility is off is found
    by a screen reader turned on later, and can be driven by it."""
    desktop.start_accessibility_bus()
    desktop.start_pulseaudio()
    if wayland:
        desktop.start_weston()
    else:
        desktop.start_xvfb()
    assert not desktop.accessibility_enabled(), "accessibility is on from the start"
    desktop.start_program(always_on=False)
    if not wayland:
        desktop.wait_until(lambda: MAIN_WINDOW in desktop.run("xwininfo", "-root", "-tree"), 15,
                           "the main window on the X display")
    # The program has settled with accessibility off.
    desktop.settle(2.0)
    desktop.enable_accessibility()
    app = desktop.application(timeout=15)
    run_bx(desktop, app, press_stop)
    quit_program(desktop, app)


CASES = {
    "late_accessibility": late_accessibility,
    "late_accessibility_wayland": lambda desktop: late_accessibility(desktop, wayland=True),
    "controls": controls,
    "error_box": error_box,
    "blocked_during_step": blocked_during_step,
}

if __name__ == "__main__":
    raise SystemExit(main(CASES))
