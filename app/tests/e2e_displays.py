"""The display servers the end-to-end test runs the real program under.

Each starts a server of its own, gives the environment a program needs to show itself there,
and sends real keys to the focused window.  X11 has a pointer and a clipboard tool as well;
under Wayland only the keyboard is at hand.
"""
import glob
import os
import shutil
import subprocess
import tempfile
import time


class Skip(Exception):
    """The machine cannot run this test: no server, a tool or a plugin is missing."""


def wait_for(ready, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if ready():
            return True
        time.sleep(0.05)
    return ready()


class X11:
    name = "X11"
    pointer = True
    tools = ("Xvfb", "xdotool", "xclip", "import")

    def __init__(self, work):
        self.work = work

    def start(self):
        # -displayfd: the server picks a free number itself, so runs side by side cannot race.
        r, w = os.pipe()
        log = open(os.path.join(self.work, "xvfb.log"), "w+")
        # -noreset: otherwise the server resets as the probe below leaves, and the program may
        # connect while it does.
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24",
                                        "-nolisten", "tcp", "-noreset"], pass_fds=(w,), stderr=log)
        os.close(w)
        # Xvfb dies if the pipe closes before it has written the whole line.
        with os.fdopen(r) as pipe:
            number = pipe.readline().strip()
        if not number:
            log.seek(0)
            raise Skip("Xvfb did not start:\n" + log.read()[-2000:])
        self.display = f":{number}"
        if not wait_for(lambda: self.run("xdotool", "getmouselocation", check=False).returncode == 0, 5):
            raise Skip(f"Xvfb on {self.display} does not answer")

    def stop(self):
        self.server.terminate()
        self.server.wait()

    def app_env(self, env):
        env.pop("WAYLAND_DISPLAY", None)
        return dict(env, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")

    def run(self, *args, check=True, **kw):
        return subprocess.run(args, env=dict(os.environ, DISPLAY=self.display), check=check,
                              capture_output=True, text=True, timeout=10, **kw)

    def xdo(self, *args):
        return self.run("xdotool", *args).stdout

    def take_window(self):
        """Gives the keyboard to the program's window: no window manager here does it."""
        self.window = self.xdo("search", "--sync", "--onlyvisible", "--name", "^KORVANT Solvarin$").split()[0]
        self.xdo("windowfocus", "--sync", self.window)

    def screen_size(self):
        return tuple(int(n) for n in self.xdo("getdisplaygeometry").split())

    def keys(self, *combos):
        self.xdo("key", "--delay", "30", *combos)

    def type(self, text):
        self.xdo("type", "--delay", "30", "--", text)

    def mouse(self, x, y, *then):
        self.xdo("mousemove", "--sync", str(x), str(y), *then)

    def clipboard(self):
        return self.run("xclip", "-selection", "clipboard", "-o", check=False).stdout

    def offer(self, text):
        """Puts text on the clipboard as another program would; keep the owner until close()."""
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 env=dict(os.environ, DISPLAY=self.display))
        owner.stdin.write(text.encode())
        owner.stdin.close()
        if not wait_for(lambda: self.clipboard() == text, 5):
            owner.kill()
            raise AssertionError(f"xclip did not take the clipboard for {text!r}")
        return owner

    def screenshot(self, path):
        self.run("import", "-window", self.window, path)


class Wayland:
    name = "Wayland"
    pointer = False
    tools = ("sway", "wtype", "grim")

    def __init__(self, work):
        self.work = work
        # Qt reaches the compositor only through its plugin, which is a package of its own.
        if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so"):
            raise Skip("Qt's Wayland plugin (qt6-wayland) is not installed")

    def start(self):
        # sway refuses to run as root; as root the compositor runs as nobody, in a runtime
        # folder of its own that nobody can enter, and the rest reaches it through the
        # socket's full path.
        self.keyboard = None
        self.runtime = tempfile.mkdtemp(prefix="kv-sway-")
        config = os.path.join(self.runtime, "sway.config")
        with open(config, "w") as f:
            f.write("xwayland disable\n"
                    "output HEADLESS-1 resolution 1024x768\n"
                    # Floating, the window keeps the size it asks for, as on a desktop.
                    "for_window [title=\".*\"] floating enable\n")
        prefix = []
        if os.geteuid() == 0:
            if not shutil.which("setpriv"):
                raise Skip("sway does not run as root and setpriv is missing")
            shutil.chown(self.runtime, "nobody", "nogroup")
            shutil.chown(config, "nobody", "nogroup")
            prefix = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET")}
        env.update(HOME=self.runtime, XDG_RUNTIME_DIR=self.runtime, WLR_BACKENDS="headless",
                   WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        self.log = open(os.path.join(self.work, "sway.log"), "w+")
        self.server = subprocess.Popen([*prefix, "sway", "-c", config], env=env, stdout=self.log, stderr=self.log)

        def socket():
            return [s for s in glob.glob(os.path.join(self.runtime, "wayland-*")) if not s.endswith(".lock")]
        if not wait_for(lambda: socket() or self.server.poll() is not None, 10) or not socket():
            self.stop()
            self.log.seek(0)
            raise Skip("sway (headless) did not start:\n" + self.log.read()[-2000:])
        self.display = socket()[0]
        if not wait_for(lambda: self.run("grim", "-", check=False).returncode == 0, 5):
            self.stop()
            raise Skip("sway (headless) does not answer")
        # Each wtype call is a keyboard of its own: when the last keyboard leaves the seat, the
        # window loses the keyboard and with it the focus.  This one stays, idle, to the end.
        self.keyboard = subprocess.Popen(["wtype", "-s", "3600000", "-k", "Shift_L"],
                                         env=self.tool_env(), stderr=self.log)

    def stop(self):
        if self.keyboard:
            self.keyboard.kill()
            self.keyboard.wait()
        self.server.terminate()
        self.server.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def app_env(self, env):
        env.pop("DISPLAY", None)
        return dict(env, WAYLAND_DISPLAY=self.display, QT_QPA_PLATFORM="wayland")

    def tool_env(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        return dict(env, WAYLAND_DISPLAY=self.display)

    def run(self, *args, check=True):
        return subprocess.run(args, env=self.tool_env(), check=check, capture_output=True, timeout=10)

    def take_window(self):
        """sway gives a new window the keyboard itself."""

    def keys(self, *combos):
        # One call for all keys of a step: each call sets up a virtual keyboard with a keymap
        # of its own; within one call the keys arrive in order.
        args = []
        for combo in combos:
            *mods, key = combo.split("+")
            for m in mods:
                args += ["-M", m]
            args += ["-k", key]
            for m in reversed(mods):
                args += ["-m", m]
        self.run("wtype", "-s", "200", "-d", "30", *args)

    def type(self, text):
        self.run("wtype", "-s", "200", "-d", "30", "--", text)

    def screenshot(self, path):
        self.run("grim", path)


BACKENDS = {"x11": X11, "wayland": Wayland}
