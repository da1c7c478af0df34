#!/usr/bin/env python3
"""brisquel writes nothing anywhere: each whole run of the real program is traced with strace -f
(start, a pty typed in and opened, Press, Release, the list, the About box, then one ending:
Close Port and Escape, the caption's close button, SIGTERM) and every call that creates, writes,
renames or removes anything is held against what the program may touch: the device under test,
/dev/null, /proc, its X connection and the pipes it makes itself (which reach nothing outside).

Each run gets an empty HOME and working folder of its own. As root the runs go twice: as root
(which may write /etc) and, through setpriv, as the unprivileged user nobody. When the suite runs
as an ordinary user it cannot switch users: then the runs are simply as that user.

fontconfig writes a cache of its own when the one it finds for a font folder is out of date, in
the first of its cache folders it may write (/var/cache/fontconfig as root, else the fontconfig
folder of XDG_CACHE_HOME, else ~/.fontconfig): those folders alone are let through, as the
library's and never the program's. Each run's XDG_CACHE_HOME is a folder apart from its HOME, and
a run may leave nothing at all in its HOME.

Usage: writes_nothing_test.py --brisquel PATH --wm-close PATH [unittest options] (on a display)"""
import argparse
import glob
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import termios as T
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from dialog_units import base_units, mul_div  # noqa: E402
from device_held import held_elsewhere  # noqa: E402
from fixed_settings import fixed_settings  # noqa: E402
from xwindows import geometry, popups_of, tool, wait_for  # noqa: E402

OPTIONS = None

# Where a user clicks, in dialog units of the main template.
PLACES = {"open": (32, 79), "close": (120, 80), "press": (32, 120), "release": (120, 120),
          "arrow": (122, 22)}

# Calls that change the file system through a path; open and friends count when they ask to write.
PATH_CALLS = {"creat", "mkdir", "mkdirat", "mknod", "mknodat", "rename", "renameat", "renameat2", "unlink",
              "unlinkat", "rmdir", "link", "linkat", "symlink", "symlinkat", "truncate", "chmod", "fchmodat",
              "chown", "lchown", "fchownat", "utime", "utimes", "utimensat", "futimesat", "setxattr",
              "lsetxattr", "removexattr", "lremovexattr", "bind"}
OPEN_CALLS = {"open", "openat", "openat2"}
WRITING_OPEN = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND|O_TMPFILE")
# Calls that write through a descriptor.
FD_CALLS = {"write", "writev", "pwrite64", "pwritev", "pwritev2", "sendfile", "copy_file_range", "splice",
            "vmsplice", "tee", "ftruncate", "fallocate", "fchmod", "fchown", "fsetxattr", "fremovexattr",
            "send", "sendto", "sendmsg", "sendmmsg"}

CALL = re.compile(r"^(\w+)\((.*)\)\s+= (.*)$")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')
DESCRIPTOR = re.compile(r"^-?\d+<(.*)>$")
SOCKET_INODE = re.compile(r"^UNIX-STREAM:\[(\d+)")


def descriptor(argument):
    """What strace -yy says a descriptor argument is: a path (without the device number it shows
    after a device's), or a socket or pipe and its inode."""
    found = DESCRIPTOR.match(argument.strip())
    return re.sub(r"<(?:char|block) \d+:\d+>$", "", found.group(1)) if found else None


class Trace:
    """One run's calls from the program's exec on, read from strace -ff's files (one a process)."""

    def __init__(self, prefix, program):
        self.calls = []
        for path in sorted(glob.glob(prefix + ".*")):
            with open(path, errors="replace") as lines:
                started = False
                for line in lines:
                    call = CALL.match(line.rstrip("\n"))
                    if call is None:
                        continue
                    name, arguments, result = call.groups()
                    if name == "execve" and result == "0" and program in arguments:
                        started = True
                    if started:
                        self.calls.append((name, arguments, result))

    def named(self, *names):
        return [call for call in self.calls if call[0] in names]


class Run:
    """One traced run of brisquel on the test's display, as `user` (None: as the test itself)."""

    def __init__(self, user):
        self.scratch = tempfile.mkdtemp(prefix="brisquel-writes-")
        os.chmod(self.scratch, 0o755)  # another user's way to its home
        self.home = os.path.join(self.scratch, "home")
        self.cwd = os.path.join(self.scratch, "cwd")
        self.cache = os.path.join(self.scratch, "cache")
        for folder in (self.home, self.cwd, self.cache):
            os.mkdir(folder)
        command = []
        if user is not None:
            account = pwd.getpwnam(user)
            for folder in (self.home, self.cwd, self.cache):
                os.chown(folder, account.pw_uid, account.pw_gid)
            command = ["setpriv", "--reuid", str(account.pw_uid), "--regid", str(account.pw_gid), "--clear-groups"]
            self.owner = account.pw_uid, account.pw_gid
        else:
            self.owner = None
        self.prefix = os.path.join(self.scratch, "trace")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": os.environ["DISPLAY"],
               "HOME": self.home, "XDG_CACHE_HOME": self.cache}
        with open(os.devnull, "r+b") as null:
            self.strace = subprocess.Popen(["strace", "-ff", "-yy", "-qq", "-s", "256", "-o", self.prefix,
                                            *command, OPTIONS.brisquel],
                                           stdin=null, stdout=null, stderr=null, cwd=self.cwd, env=env)
        self.main = None

    def wait_shown(self):
        self.main = wait_for("the main window", self.find_main, 30)
        wait_for("the main window to take the keyboard", lambda: focus() == self.main, 30)

    def find_main(self):
        if self.strace.poll() is not None:
            raise AssertionError("strace ended early, status %d" % self.strace.returncode)
        return self.visible("^Brisquel$")

    @staticmethod
    def visible(caption):
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--name", caption],
                               capture_output=True, text=True, timeout=10).stdout.split()
        return int(found[0]) if found else None

    def program_pid(self):
        """The traced program: strace's one child (setpriv runs it in its own process)."""
        with open("/proc/%d/task/%d/children" % (self.strace.pid, self.strace.pid)) as children:
            return int(children.read().split()[0])

    def click(self, place):
        x, y, width, height = geometry(self.main)
        unit_x, unit_y = base_units(width, height)
        dlu_x, dlu_y = PLACES[place]
        tool("xdotool", "mousemove", str(x + mul_div(dlu_x, unit_x, 4)), str(y + mul_div(dlu_y, unit_y, 8)),
             "sleep", "0.1", "click", "1")

    def keys(self, *keys):
        tool("xdotool", "key", *keys)

    def window(self, caption):
        return wait_for("window " + caption, lambda: self.visible(caption), 15)

    def finish(self):
        """Waits for the program and strace to end; the program's exit status."""
        try:
            self.strace.wait(timeout=30)
        finally:
            if self.strace.poll() is None:
                self.strace.kill()
                self.strace.wait()
        return Trace(self.prefix, OPTIONS.brisquel)

    def left_behind(self):
        """Whatever is in the run's home and working folder afterwards."""
        found = []
        for folder in (self.home, self.cwd):
            for top, folders, files in os.walk(folder):
                found += [os.path.join(top, name) for name in folders + files]
        return found

    def remove(self):
        if self.strace.poll() is None:
            self.strace.kill()  # the program, traced, ends with its tracer
            self.strace.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)


def focus():
    """The window with the keyboard, None while there is none."""
    found = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True, timeout=10).stdout.strip()
    return int(found) if found.isdigit() else None


class Pty:
    """A pseudo-terminal for the device; the test keeps only the master side, as the program
    refuses a device another process has open, and reads the settings from there."""

    def __init__(self, owner):
        self.master, slave = os.openpty()
        self.name = os.ttyname(slave)
        if owner is not None:
            os.chown(self.name, *owner)
        attrs = T.tcgetattr(slave)
        attrs[3] |= T.ICANON | T.ECHO  # cooked, so the program's settings show
        T.tcsetattr(slave, T.TCSANOW, attrs)
        os.close(slave)

    def configured(self):
        return all(fixed_settings(T.tcgetattr(self.master)).values())

    def close(self):
        os.close(self.master)


def paths_of(name, arguments):
    """The absolute paths a path call names (relative ones joined to the folder strace shows)."""
    strings = STRING.findall(arguments)
    if name == "bind":
        return [] if '@"' in arguments else strings[:1]  # an abstract socket's name makes no file
    folders = re.findall(r"^(?:AT_FDCWD|\d+)<([^>]*)>", arguments)
    base = folders[0] if folders else "/"
    return [os.path.normpath(os.path.join(base, s)) for s in strings[:2 if "rename" in name or "link" in name else 1]]


def offences(trace, device, run):
    """The calls that create, write, rename or remove anything the program may not touch."""
    x_sockets = set()
    for name, arguments, result in trace.named("connect"):
        if "/tmp/.X11-unix/X" in arguments:
            x_sockets.add(SOCKET_INODE.match(descriptor(arguments.split(",")[0])).group(1))

    # A pipe the program made itself reaches nothing outside it (the sanitizers' run-time writes to
    # one to learn whether memory is readable).
    own_pipes = {inode for _, arguments, _ in trace.named("pipe", "pipe2")
                 for inode in re.findall(r"<pipe:\[(\d+)\]>", arguments)}

    def allowed_path(path):
        return path in (device, "/dev/null") or path.startswith("/proc/")

    caches = ("/var/cache/fontconfig/", os.path.join(run.cache, "fontconfig/"), os.path.join(run.home, ".fontconfig/"))

    def fontconfig_cache(path):
        # The folder itself too: fontconfig makes its folder, and sets its mode, before its files.
        return path.startswith(caches) or path + "/" in caches

    found = []
    for name, arguments, result in trace.calls:
        line = "%s(%s) = %s" % (name, arguments, result)
        if name in OPEN_CALLS or name in PATH_CALLS:
            if name in OPEN_CALLS and not WRITING_OPEN.search(arguments):
                continue
            targets = paths_of(name, arguments)
            if not all(allowed_path(p) or fontconfig_cache(p) for p in targets):
                found.append(line)
        elif name in FD_CALLS or (name == "mmap" and "PROT_WRITE" in arguments and "MAP_SHARED" in arguments):
            argument = arguments.split(",")[4 if name == "mmap" else 0]
            what = descriptor(argument) or ""
            socket = SOCKET_INODE.match(what)
            if socket and socket.group(1) in x_sockets:
                continue
            pipe = re.match(r"^pipe:\[(\d+)\]$", what)
            if pipe and pipe.group(1) in own_pipes:
                continue
            if allowed_path(what) or fontconfig_cache(what):
                continue
            if name == "mmap" and not what.startswith("/"):
                continue  # shared memory of no file
            found.append(line)
    return found


class WritesNothing(unittest.TestCase):
    """Every ending, as each user the suite can be."""

    def users(self):
        if os.geteuid() == 0:
            return [("root", None), ("nobody", "nobody")]
        # Without root, setpriv cannot switch users: the runs are as the suite's own user.
        print("not root: the runs are as this user alone, none as root or through setpriv", file=sys.stderr)
        return [(pwd.getpwuid(os.geteuid()).pw_name, None)]

    def common_steps(self, run, pty):
        """Start to the ending: the device typed and opened, Press, Release, the list, About."""
        run.keys("ctrl+a")
        tool("xdotool", "type", "--delay", "20", pty.name)
        run.click("open")
        wait_for("the device to be configured", pty.configured, 15)
        run.click("press")
        run.click("release")
        run.click("arrow")
        wait_for("the list to drop", lambda: popups_of(run.main), 10)
        run.keys("Escape")
        wait_for("the list to close", lambda: not popups_of(run.main), 10)
        run.click("release")  # the keyboard back on a button: the menu key opens the dialog's menu
        run.keys("shift+F10")
        wait_for("the dialog's menu", lambda: popups_of(run.main), 10)
        run.keys("a")
        about = run.window("^About Brisquel$")
        wait_for("the About box to take the keyboard", lambda: focus() == about, 15)
        run.keys("Return")
        wait_for("the About box to close", lambda: focus() == run.main, 15)

    def test_no_run_creates_writes_renames_or_removes_anything_but_its_device(self):
        def escape(run, pty):
            run.click("close")
            wait_for("the device to be released", lambda: not held_elsewhere(pty.name), 15)
            run.keys("Escape")

        endings = {
            "Close Port, then Escape": escape,
            "the close button": lambda run, pty: tool(OPTIONS.wm_close, str(run.main)),
            "SIGTERM": lambda run, pty: os.kill(run.program_pid(), signal.SIGTERM),
        }
        for user, switch_to in self.users():
            for ending, end in endings.items():
                with self.subTest(user=user, ending=ending):
                    run = Run(switch_to)
                    self.addCleanup(run.remove)
                    pty = Pty(run.owner)
                    self.addCleanup(pty.close)
                    try:
                        run.wait_shown()
                        self.common_steps(run, pty)
                        end(run, pty)
                    finally:
                        trace = run.finish()
                    # The run did what it says: the device opened, its lines asked for, both windows.
                    opened = [c for c in trace.named("openat") if '"%s"' % pty.name in c[1] and c[2][0].isdigit()]
                    self.assertTrue(opened, "the program never opened " + pty.name)
                    self.assertTrue([c for c in trace.named("ioctl") if "TIOCMBIS" in c[1]], "no Press reached the device")
                    changes = offences(trace, pty.name, run)
                    left = run.left_behind()
                    if changes or left:
                        self.fail("calls that change files:\n  %s\nleft in the home or working folder: %s"
                                  % ("\n  ".join(changes), left))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--brisquel", required=True)
    parser.add_argument("--wm-close", required=True)
    OPTIONS, rest = parser.parse_known_args()
    OPTIONS.brisquel = os.path.realpath(OPTIONS.brisquel)
    unittest.main(argv=[sys.argv[0], *rest])
