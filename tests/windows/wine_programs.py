"""The Windows programs run under Wine as a user runs them: the commands'
output and exit statuses, their exports byte for byte against the Linux
build's, what they play (through SDL's disk driver, and through Wine's own
sound driver into a private PulseAudio whose pipe sink is recorded), Ctrl+C
during a play, and the installer from a fresh Wine prefix to its uninstall.

    wine_programs.py CASE

The build's programs and the Linux build of drvarden come from the
environment (see CMakeLists.txt); Wine's own settings (WINEPREFIX, WINEPATH)
from scripts/windows.sh. Each case works in a private folder of its own.
"""

import array
import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import wave

DRVARDEN = os.environ["DRVARDEN_EXE"]
HOST_DRVARDEN = os.environ["DRVARDEN_HOST"]
SETUP = os.environ.get("DRVARDEN_SETUP", "")
RATE = 44100
BX_STEPS = ["2128HZ", "3713HZ"]
# A small full disk is mounted for a case.
AS_ROOT = [] if os.geteuid() == 0 else ["sudo", "-n"]
# Wine without address space randomisation, as the build runs the tests
# (cmake/mingw-w64-x86_64.cmake says why).
WINE = ["setarch", "x86_64", "-R", "wine"]


def windows_path(path):
    """A path of this machine as the Windows programs see it (Wine's Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def without_alsa(text):
    """Wine's ALSA driver complains on machines without a sound card; that
    is Wine's, not the program's."""
    return "".join(line for line in text.splitlines(True) if not line.startswith("ALSA lib "))


# What the programs write to stderr is compared as it stands: nothing of
# Wine's own in it.
os.environ["WINEDEBUG"] = "-all"


def wine(*argv, env=None, timeout=120, **kwargs):
    """Runs a Windows program under Wine; its status, stdout and stderr."""
    done = subprocess.run([*WINE, *argv], env=dict(os.environ, **(env or {})),
                          capture_output=True, timeout=timeout, **kwargs)
    err = done.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
    return done.returncode, done.stdout, without_alsa(err)


def frames_of(data):
    """Stereo 16-bit little-endian bytes as a list of (left, right)."""
    samples = array.array("h", data[:len(data) // 4 * 4])
    if sys.byteorder != "little":
        samples.byteswap()
    return list(zip(samples[0::2], samples[1::2]))


def wav_frames(path):
    with wave.open(path) as w:
        assert (w.getframerate(), w.getnchannels(), w.getsampwidth()) == (RATE, 2, 2)
        return frames_of(w.readframes(w.getnframes()))


def exported_steps(work, waveform, step_ms):
    """The frames of each BX step as the Linux build exports them."""
    path = os.path.join(work, "linux-%s-%d.wav" % (waveform, step_ms))
    subprocess.run([HOST_DRVARDEN, "export", "bx", "--waveform", waveform, "--step-ms",
                    str(step_ms), path], check=True, capture_output=True)
    frames = wav_frames(path)
    length = len(frames) // len(BX_STEPS)
    return [frames[k * length:(k + 1) * length] for k in range(len(BX_STEPS))]


# The oscillator bank repeats itself after this many frames (one period of
# its table; from the second frame on, as its index never comes back to 0).
BANK_PERIOD = 44099


# The most frames Wine's PulseAudio driver was seen to drop at once on a busy
# machine (220, 5 ms): it keeps a buffer of the application's size and, when
# the server has not taken its frames in time, lets the newest ones overwrite
# the oldest (winepulse's release_render_buffer), where Windows refuses to
# hand out more room than is free. A jump ahead of up to 0.1 s is taken for
# that where a case allows it.
WINE_DROP = RATE // 10


def jump_ahead(frames, at, key):
    """How far past frame at the frames go on with the frames key, up to
    WINE_DROP; None when they do not."""
    return next((k for k in range(1, WINE_DROP + 1) if frames[at + k:at + k + 4] == key), None)


def heard(recorded, steps, any_phase=False, drops=None):
    """Follows a recording through the steps' frames: every frame must be
    the next frame of the step playing, the start of the next step, or
    silence. Silence inside a step is what the sound path inserted while it
    waited (Wine's driver, a busy machine); between steps the output is
    closed and opened again. A step starts where its export starts, known
    by its first four frames that are not silence; with any_phase it may
    start anywhere in its wave (the window carries the phase on from a step
    the user ended early): it is found by where its first four frames lie in
    one period of the bank, and each step's frames must hold more than one
    period. The number of frames heard of each step, and the frames of
    silence inserted inside the steps. With drops (a list), a jump ahead
    within a step of at most WINE_DROP frames is followed, and its length
    appended to drops."""
    starts = []
    for frames in steps:
        if any_phase:
            assert len(frames) >= BANK_PERIOD + 5
            positions = range(1, BANK_PERIOD + 1)
        else:
            positions = [next(k for k, frame in enumerate(frames) if frame != (0, 0))]
        starts.append({tuple(frames[k:k + 4]): k for k in positions})
    counts = [0] * len(steps)
    step, at, inserted, gap = -1, 0, 0, 0
    for index, frame in enumerate(recorded):
        expected = steps[step][at] if 0 <= step and at < len(steps[step]) else None
        if frame == expected:
            at, counts[step], inserted, gap = at + 1, counts[step] + 1, inserted + gap, 0
            if any_phase and at == len(steps[step]):
                at -= BANK_PERIOD
        elif frame == (0, 0):
            gap += 1
        elif step + 1 < len(steps) and tuple(recorded[index:index + 4]) in starts[step + 1]:
            step, gap = step + 1, 0
            at = starts[step][tuple(recorded[index:index + 4])] + 1
            # From its start, a step's leading zero frames count as heard.
            counts[step] = 1 if any_phase else at
        elif (drops is not None and step >= 0 and
              (ahead := jump_ahead(steps[step], at, recorded[index:index + 4]))):
            drops.append(ahead)
            at, counts[step], inserted, gap = at + ahead + 1, counts[step] + 1, inserted + gap, 0
            if any_phase and at >= len(steps[step]):
                at -= BANK_PERIOD
        else:
            where = "step %d, frame %d" % (step + 1, at) if step >= 0 else "before the first step"
            # Where the recording goes on in the step, if it does: frames
            # lost (a jump forward) or played again (back).
            resumed = ""
            if step >= 0:
                following = steps[step]
                key = list(recorded[index:index + 4])
                found = [k for k in range(len(following) - 3) if following[k:k + 4] == key]
                resumed = ("; it goes on at the step's frame %s" % found[:3] if found else
                           "; not a frame of the step")
            raise AssertionError("recorded frame %d is %s, not the export's (%s; after %d frames "
                                 "of silence%s)" % (index, frame, where, gap, resumed))
    return counts, inserted


# -- a private PulseAudio with a pipe sink, recorded -------------------------
class PipeSink:
    """A PulseAudio server of the case's own whose default sink writes what
    it plays, in real time, to a FIFO that is read here."""

    def __init__(self, work):
        self.work = work
        self.fifo = os.path.join(work, "sink.fifo")
        self.socket = os.path.join(work, "pulse", "native")
        os.makedirs(os.path.dirname(self.socket))
        os.mkfifo(self.fifo)
        script = os.path.join(work, "pulse.pa")
        with open(script, "w") as f:
            f.write("load-module module-native-protocol-unix socket=%s auth-anonymous=1\n"
                    "load-module module-pipe-sink file=%s sink_name=pipe format=s16le rate=%d "
                    "channels=2 use_system_clock_for_timing=yes\n"
                    "set-default-sink pipe\n" % (self.socket, self.fifo, RATE))
        self.data = bytearray()
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        env = dict(os.environ, HOME=work, XDG_RUNTIME_DIR=os.path.dirname(self.socket),
                   XDG_CONFIG_HOME=os.path.join(work, "config"))
        self.log = open(os.path.join(work, "pulseaudio.log"), "w")
        self.server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "-F", script, "--log-target=stderr"], env=env, stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 20
        while not os.path.exists(self.socket):
            assert self.server.poll() is None, "PulseAudio ended: " + self.read_log()
            assert time.monotonic() < deadline, "PulseAudio did not start: " + self.read_log()
            time.sleep(0.05)
        self.env = {"PULSE_SERVER": "unix:" + self.socket}

    def _read(self):
        with open(self.fifo, "rb", buffering=0) as f:
            while True:
                chunk = f.read(65536)
                if not chunk:
                    return
                with self.lock:
                    self.data += chunk

    def read_log(self):
        with open(os.path.join(self.work, "pulseaudio.log")) as f:
            return f.read()

    def frames(self):
        with self.lock:
            return frames_of(bytes(self.data))

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.server.terminate()
        try:
            self.server.wait(10)
        except subprocess.TimeoutExpired:
            self.server.kill()
        self.reader.join(5)
        self.log.close()


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        assert time.monotonic() < deadline, "%s: not within %d s" % (what, timeout)
        time.sleep(0.05)


# -- the cases -----------------------------------------------------------------
def list_programs(work):
    """drvarden list writes UTF-8, as on Linux, whatever the console's code
    page; only the line ends are Windows's."""
    status, out, err = wine(DRVARDEN, "list")
    assert status == 0 and err == "", (status, err)
    linux = subprocess.run([HOST_DRVARDEN, "list"], check=True, capture_output=True).stdout
    assert out.replace(b"\r\n", b"\n") == linux, (out, linux)
    assert "BX vírus ellen" in out.decode("utf-8")
    status, _, err = wine(DRVARDEN, "play", "alpha")
    assert status == 2 and \
        err == "drvarden: unknown program 'alpha' (basic, bx or a program file)\n", (status, err)


def same_export(mine, linux):
    """A WAV file is the Linux build's byte for byte. A FLAC file holds the
    same samples (flac decodes both to the same WAV, and the MD5 of the
    audio in the header is the same): the encoder picks its predictors by
    floating-point analysis, whose last bits differ with the compiler and
    its mathematics library, so the compressed bytes may differ."""
    if mine.endswith(".flac"):
        decoded = []
        for path in (mine, linux):
            subprocess.run(["flac", "-s", "-d", "-f", "-o", path + ".wav", path], check=True)
            decoded.append(path + ".wav")
        mine, linux = decoded
    with open(mine, "rb") as a, open(linux, "rb") as b:
        return a.read() == b.read()


def exports_like_linux(work, program, names, argv, env=None):
    """Each file of names exported by the Windows program and by the Linux
    build with the same arguments: the same export (same_export)."""
    for name in names:
        mine, linux = os.path.join(work, name), os.path.join(work, "linux-" + name)
        status, _, err = wine(program, *argv, windows_path(mine), env=env)
        assert status == 0, err
        subprocess.run([HOST_DRVARDEN, *argv, linux], check=True, capture_output=True)
        assert same_export(mine, linux), "%s differs from the Linux build's" % name


def export_like_linux(work):
    """The exports of the Windows build are the Linux build's, in both
    formats and under a name that is not ASCII."""
    exports_like_linux(work, DRVARDEN, ["bx.wav", "bx.flac", "próba.wav"],
                       ["export", "bx", "--waveform", "sine", "--step-ms", "1500"])
    # A program file of one's own, under a name that is not ASCII: listed
    # and exported as the Linux build does.
    program = os.path.join(work, "saját program.txt")
    with open(program, "w", encoding="utf-8") as f:
        f.write("name: Saját\nwaveform: sine\n727.5 Hz 1.5s\n20 Hz .. 3000.25 Hz 0:01\n")
    status, out, err = wine(DRVARDEN, "list", windows_path(program))
    assert status == 0 and err == "", (status, err)
    linux = subprocess.run([HOST_DRVARDEN, "list", program], check=True,
                           capture_output=True).stdout
    assert out.replace(b"\r\n", b"\n").replace(windows_path(program).encode(), b"P") == \
        linux.replace(program.encode(), b"P"), (out, linux)
    mine, theirs = os.path.join(work, "saját.wav"), os.path.join(work, "linux-saját.wav")
    status, _, err = wine(DRVARDEN, "export", windows_path(program), windows_path(mine))
    assert status == 0, err
    subprocess.run([HOST_DRVARDEN, "export", program, theirs], check=True)
    assert same_export(mine, theirs), "saját.wav differs from the Linux build's"
    # Nothing else is left behind (the FLAC files' decodings are the test's).
    assert sorted(os.listdir(work)) == sorted(
        ["bx.wav", "bx.flac", "próba.wav", "linux-bx.wav", "linux-bx.flac", "linux-próba.wav",
         "bx.flac.wav", "linux-bx.flac.wav", "saját program.txt", "saját.wav",
         "linux-saját.wav"])


def export_failures(work):
    """A failed export says why with status 2, keeps the old file as it was
    and leaves nothing behind."""
    old = b"the file as it was"
    full = os.path.join(work, "full")
    os.mkdir(full)
    subprocess.run(AS_ROOT + ["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", full], check=True)
    try:
        os.mkdir(os.path.join(work, "folder.wav"))
        # What fails, the target, the reason given, and the old file there
        # beforehand with its permission bits (None: none).
        cases = [("a folder", os.path.join(work, "folder.wav"), "Is a directory", None),
                 ("a write-protected file", os.path.join(work, "locked.wav"), "Access denied.",
                  0o444),
                 ("a full disk", os.path.join(full, "old.flac"), "Disk full.", 0o644),
                 ("a missing folder", os.path.join(work, "missing", "p.wav"), "Path not found.",
                  None)]
        for what, target, why, mode in cases:
            if mode is not None:
                with open(target, "wb") as f:
                    f.write(old)
                os.chmod(target, mode)
            folder = os.path.dirname(target)
            before = sorted(os.listdir(folder)) if os.path.isdir(folder) else None
            status, _, err = wine(DRVARDEN, "export", "bx", "--step-ms", "20000",
                                  windows_path(target))
            expected = "drvarden: cannot write '%s': %s\n" % (windows_path(target), why)
            assert (status, err) == (2, expected), (what, status, err)
            if before is not None:
                assert sorted(os.listdir(folder)) == before, what
            if mode is not None:
                with open(target, "rb") as f:
                    assert f.read() == old, what
    finally:
        subprocess.run(AS_ROOT + ["umount", full], check=False)


def play_through_disk_driver(work):
    """What drvarden plays reaches SDL's output as rendered: its disk driver
    writes the device's frames to a file, at the pace of a sound card. The
    file is made anew each time a step opens the output, so it holds the
    last step: the export's frames of that step from its start, as far as
    the driver came before the step's time was up, then only silence."""
    raw = os.path.join(work, "output.raw")
    status, _, err = wine(DRVARDEN, "play", "bx", "--waveform", "sine", "--step-ms", "700",
                          env={"SDL_AUDIODRIVER": "disk",
                               "SDL_DISKAUDIOFILE": windows_path(raw)})
    assert status == 0, err
    steps = exported_steps(work, "sine", 700)
    with open(raw, "rb") as f:
        played = frames_of(f.read())
    last = steps[-1]
    count = min(len(played), len(last))
    print("frames of the last step written: %d of %d" % (count, len(last)))
    assert count >= len(last) // 2, (len(played), len(last))
    assert played[:count] == last[:count], "the last step is not the export's frames"
    assert all(frame == (0, 0) for frame in played[count:])


def play_through_wines_driver(work):
    """A BX run through Wine's own sound driver into PulseAudio: every frame
    that reaches the sink is the export's next frame, step after step, and
    after the last step the sink hears only silence."""
    step_ms = 2000
    steps = exported_steps(work, "sine", step_ms)
    with PipeSink(work) as sink:
        status, _, err = wine(DRVARDEN, "play", "bx", "--waveform", "sine", "--step-ms",
                              str(step_ms), env=sink.env)
        assert status == 0, err
        time.sleep(0.5)
        recorded = sink.frames()
    counts, inserted = heard(recorded, steps)
    print("frames heard of each step: %s of %d; silence inserted within the run: %d frames" %
          (counts, len(steps[0]), inserted))
    # Each step plays for its time; silence inserted while the machine was
    # busy (Wine's driver keeps little in hand) takes the place of the
    # step's end. How much is counted above; what is heard must be exact.
    for step, count in enumerate(counts):
        assert count >= RATE // 10, (step, count, len(steps[step]))


def interrupted_play(work):
    """Ctrl+C (as Wine delivers it from a terminal: SIGINT to the program's
    process) stops the sound at once and ends drvarden with status 130,
    after one line for the step it stopped in."""
    steps = exported_steps(work, "sine", 10000)
    with PipeSink(work) as sink:
        errors = open(os.path.join(work, "play.err"), "wb")
        play = subprocess.Popen([*WINE, DRVARDEN, "play", "bx", "--waveform", "sine",
                                 "--step-ms", "10000"],
                                env=dict(os.environ, **sink.env), stdout=subprocess.DEVNULL,
                                stderr=errors)
        try:
            wait_until(lambda: sum(1 for f in sink.frames() if f != (0, 0)) > RATE, 30,
                       "a second of the first step at the sink")
            play.send_signal(signal.SIGINT)
            status = play.wait(15)
        finally:
            if play.poll() is None:
                play.kill()
            errors.close()
        stopped = len(sink.frames())
        time.sleep(1)
        recorded = sink.frames()
    with open(os.path.join(work, "play.err"), "rb") as f:
        err = without_alsa(f.read().decode("utf-8").replace("\r\n", "\n"))
    lines = [line for line in err.splitlines() if "may suspend" not in line]
    assert status == 130, (status, err)
    assert len(lines) == 1 and lines[0].startswith("step 1 of 2: 2128HZ"), err
    counts, _ = heard(recorded, steps)
    assert counts[0] > RATE and counts[1] == 0, counts
    # What the sink hears from a moment after the end is silence.
    after = recorded[stopped + RATE // 10:]
    assert len(after) > RATE // 2 and all(f == (0, 0) for f in after), len(after)


# -- the window ------------------------------------------------------------------
DIALOG = "Frekvencia generálása"
DRVARDEN_FREE = os.environ.get("DRVARDEN_FREE_EXE", "")


def x_windows(env, title):
    """The visible X windows whose name starts with title."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title)],
                          env=env, capture_output=True, text=True).stdout.split()


def keys(env, window, *names):
    """Keys typed into a window, as the keyboard types them (XTEST), once
    the window has the keyboard."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, timeout=10)
    time.sleep(0.3)
    for name in names:
        subprocess.run(["xdotool", "key", name], env=env, timeout=10)
        time.sleep(0.15)


def heard_so_far(sink, steps):
    """The frames of each step the sink has heard so far, from the window."""
    return heard(sink.frames(), steps, any_phase=True, drops=[])[0]


def window_runs_bx(work, exe=None, prefix_env=None, end_session=False):
    """The window under Wine, used with the keyboard alone: "Szinusz", then
    "BX vírus ellen"; each step's dialog comes up, its sound reaches the sink
    as the export's frames and Escape ends it as "Leállítás" does; after the
    second step the dialog is gone and the sink hears silence; "Kilépés"
    ends the program with status 0. exe and prefix_env: the installed program
    and its Wine prefix instead of the build's. With end_session the session
    ends instead (Windows asks each window whether the session may end, then
    tells it that it ends, and may stop the process once it has answered;
    Wine's wineboot stops what is left then): the program either ends by
    itself (status 0) or is stopped (SIGKILL) after it has answered."""
    steps = exported_steps(work, "sine", 1200)
    with PipeSink(work) as sink, x_display(work, window_manager=True) as display:
        env = dict(os.environ, DISPLAY=display, **sink.env, **(prefix_env or {}))
        errors = open(os.path.join(work, "window.err"), "wb")
        program = subprocess.Popen([*WINE, exe or DRVARDEN_FREE], env=env,
                                   stdout=subprocess.DEVNULL, stderr=errors)
        try:
            wait_until(lambda: program.poll() is not None or x_windows(env, "Dr. Varden"), 60,
                       "the main window")
            main_window = x_windows(env, "Dr. Varden")[0]
            # The keyboard starts on "Információ"; the tab chain goes on to
            # "Kilépés", "BX vírus ellen", "Varden alap" and the checked
            # "Négyszög".
            keys(env, main_window, "Tab", "Tab", "Tab", "Tab", "Down", "shift+Tab", "shift+Tab",
                 "space")
            for step in range(len(BX_STEPS)):
                wait_until(lambda: x_windows(env, DIALOG), 20, "the dialog of step %d" % (step + 1))
                wait_until(lambda: heard_so_far(sink, steps)[step] > RATE, 30,
                           "a second of step %d at the sink" % (step + 1))
                # Escape ends a step as "Leállítás" does, wherever the
                # keyboard is in the dialog.
                keys(env, x_windows(env, DIALOG)[0], "Escape")
                if step + 1 < len(BX_STEPS):
                    wait_until(lambda: heard_so_far(sink, steps)[step + 1] > 0, 20,
                               "step %d to start" % (step + 2))
            wait_until(lambda: not x_windows(env, DIALOG), 20, "the dialog to go")
            ended = len(sink.frames())
            time.sleep(1)
            recorded = sink.frames()
            if end_session:
                # The installed window at the program's end, as a picture.
                shot = os.environ.get("DRVARDEN_SCREENSHOT")
                if shot:
                    subprocess.run(["xwd", "-root", "-silent", "-out", shot], env=env)
                subprocess.run([*WINE, "wineboot", "--end-session"], env=env,
                               capture_output=True, timeout=60)
            else:
                # The keyboard is back on "BX vírus ellen"; "Kilépés" is
                # before it.
                keys(env, main_window, "shift+Tab", "space")
            status = program.wait(30)
        finally:
            if program.poll() is None:
                program.kill()
            errors.close()
    # The frames are checked in play_wine_driver, alone; here Wine's
    # driver may drop a few on a busy machine (WINE_DROP).
    drops = []
    counts, inserted = heard(recorded, steps, any_phase=True, drops=drops)
    print("frames heard of each step: %s; silence inserted within the steps: %d frames; "
          "dropped by Wine's driver: %s" % (counts, inserted, drops))
    assert all(count > RATE for count in counts), counts
    after = recorded[ended + RATE // 10:]
    assert len(after) > RATE // 2 and all(f == (0, 0) for f in after), len(after)
    with open(os.path.join(work, "window.err"), "rb") as f:
        why = without_alsa(f.read().decode("utf-8", "replace"))
    if end_session:
        print("the window's program after the session's end: %s" %
              ("ended with status 0" if status == 0 else "stopped by Wine (%d)" % status))
        assert status in (0, -signal.SIGKILL), (status, why)
    else:
        assert status == 0, (status, why)


# -- the installer -------------------------------------------------------------
@contextlib.contextmanager
def x_display(work, window_manager=False):
    """An X server of the case's own, for the window; its display name. With
    window_manager, openbox manages its windows, as a desktop's window
    manager does: Wine without one leaves the keyboard on no window when a
    dialog hidden before is shown again (the second step's dialog of BX took
    no key then), which no desktop Wine runs on does."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-noreset",
                               "-screen", "0", "1024x768x24"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    assert number, "Xvfb did not start"
    display = ":" + number
    manager = None
    try:
        if window_manager:
            env = dict(os.environ, DISPLAY=display, HOME=work)
            manager = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # openbox names itself on the root window once it manages the screen.
            wait_until(lambda: "window id" in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
                text=True).stdout, 15, "openbox")
        yield display
    finally:
        if manager is not None:
            manager.terminate()
            manager.wait(10)
        server.terminate()
        server.wait(10)


def installed_and_uninstalled(work):
    """setup.exe /S into a fresh Wine prefix: the programs in Program Files
    run from there on their own libraries (no WINEPATH), export what the
    Linux build exports, and the window is driven through BX and ends when
    the session ends; Uninstall.exe /S then leaves no file of ours, no
    Start-menu entry and no Apps & features entry."""
    assert os.path.isfile(SETUP), "no installer at %s" % SETUP
    env = {"WINEPREFIX": os.path.join(work, "prefix"), "WINEPATH": ""}

    def settle():
        # Wine's server writes the registry to its files when it ends.
        subprocess.run(["wineserver", "--wait"], env=dict(os.environ, **env))

    subprocess.run(["wineboot", "--init"], env=dict(os.environ, **env), capture_output=True,
                   check=True, timeout=300)
    settle()
    drive_c = os.path.join(env["WINEPREFIX"], "drive_c")
    folder = os.path.join(drive_c, "Program Files", "DrVardenFree")
    menu = os.path.join(drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu",
                        "Programs", "Dr. Varden frekvencia generátor.lnk")
    key = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\DrVardenFree]"

    def registered():
        with open(os.path.join(env["WINEPREFIX"], "system.reg"), encoding="utf-8") as f:
            return key in f.read()

    status, _, err = wine(SETUP, "/S", env=env, timeout=300)
    settle()
    assert status == 0, err
    for name in ["DrVardenFree.exe", "drvarden.exe", "tonegen.exe", "Uninstall.exe",
                 os.path.join("platforms", "qwindows.dll")]:
        assert os.path.isfile(os.path.join(folder, name)), name
    assert os.path.isfile(menu) and registered()

    installed = "C:\\Program Files\\DrVardenFree\\"
    status, out, err = wine(installed + "drvarden.exe", "list", env=env)
    assert status == 0 and "BX vírus ellen" in out.decode("utf-8"), (status, err)
    exports_like_linux(work, installed + "drvarden.exe", ["bx.wav", "bx.flac"],
                       ["export", "bx", "--step-ms", "1500"], env=env)

    # The installed window driven through BX, then the session's end.
    window_runs_bx(work, installed + "DrVardenFree.exe", env, end_session=True)
    settle()

    status, _, err = wine(installed + "Uninstall.exe", "/S", env=env)
    assert status == 0, err
    # The uninstaller runs on from a copy of itself in the temporary folder.
    wait_until(lambda: not os.path.exists(folder), 60, "Program Files\\DrVardenFree to go")
    settle()
    assert not os.path.exists(menu) and not registered()


CASES = {
    "list": list_programs,
    "export": export_like_linux,
    "export_failures": export_failures,
    "play_disk": play_through_disk_driver,
    "play_wine_driver": play_through_wines_driver,
    "interrupt": interrupted_play,
    "installer": installed_and_uninstalled,
    "window_bx": window_runs_bx,
}


def main():
    case = CASES[sys.argv[1]]
    work = tempfile.mkdtemp(prefix="drvarden-wine-")
    try:
        case(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("passed")


if __name__ == "__main__":
    main()
