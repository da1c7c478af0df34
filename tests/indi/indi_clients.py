"""The INDI side of the driver's tests: a private indiserver running the driver, and the clients
from indi-bin (indi_setprop, indi_getprop, indi_eval) pointed at it.

Every server gets its own scratch folder (its HOME, so its ~/.indi config is its own; its message
log; its local socket) and a TCP port the kernel picks, read back from /proc: two runs on one
machine never meet. The same clients reach a server in the QEMU guest through a forwarded port.
"""

import os
import re
import shlex
import signal
import subprocess
import tempfile
import threading
import time

DEVICE = "Brisquel Shutter"
WAIT = 30  # seconds for anything the driver does on its own: generous, the machine is loaded
STATES = {"Idle": 0, "Ok": 1, "Busy": 2, "Alert": 3}


def listening_port(pid):
    """The TCP port process `pid` listens on, from its descriptors and /proc/net/tcp."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        m = re.fullmatch(r"socket:\[(\d+)\]", target)
        if m:
            inodes.add(m.group(1))
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[3] == "0A" and fields[9] in inodes:  # LISTEN
                    return int(fields[1].rsplit(":", 1)[1], 16)
    raise RuntimeError(f"process {pid} listens on no TCP port")


class Clients:
    """indi-bin's clients against one server, by host and port."""

    def __init__(self, host, port):
        self.host, self.port = host, port

    def _run(self, program, *args, timeout=WAIT):
        return subprocess.run([program, "-h", self.host, "-p", str(self.port), *args],
                              capture_output=True, text=True, timeout=timeout)

    def set(self, *specs):
        """indi_setprop with each "PROPERTY.ELEMENT=VALUE" of the device (several elements:
        "PROPERTY.A;B=1;2")."""
        # -t: how long it may wait for the property's definition, which a loaded board is slow to send.
        result = self._run("indi_setprop", "-t", str(WAIT), *[f"{DEVICE}.{spec}" for spec in specs])
        if result.returncode != 0:
            raise AssertionError(f"indi_setprop {specs}: {result.returncode} {result.stderr}")

    def get(self, *names, timeout=WAIT):
        """{"PROPERTY.ELEMENT": value text} from indi_getprop, for each name given whole (with a
        pattern it would wait out its whole time-out); what does not come within `timeout` is
        missing."""
        result = self._run("indi_getprop", "-t", str(timeout), *[f"{DEVICE}.{name}" for name in names])
        values = {}
        for line in result.stdout.splitlines():
            name, _, value = line.partition("=")
            values[name[len(DEVICE) + 1:]] = value
        return values

    def value(self, name):
        return self.get(name).get(name)

    def absent(self, name, timeout=3):
        """Whether the property is not defined: nothing for `timeout` seconds."""
        return self.get(name, timeout=timeout) == {}

    def state(self, prop):
        return self.value(f"{prop}._STATE")

    def wait(self, expression, timeout=WAIT):
        """indi_eval -w: waits until `expression` over quoted "PROPERTY.ELEMENT" operands of the
        device is true; False when it is not within `timeout`."""
        expression = re.sub(r'"([A-Z_]+\.[A-Z_]+)"', lambda m: f'"{DEVICE}.{m.group(1)}"', expression)
        result = self._run("indi_eval", "-w", "-t", str(timeout), expression, timeout=timeout + 10)
        return result.returncode == 0

    def monitor(self, pattern="*.*"):
        """indi_getprop -m, each update line stamped with its arrival on the monotonic clock."""
        # Line-buffered, or the stamps would be those of stdio's buffer flushes.
        return Monitor(["stdbuf", "-oL", "indi_getprop", "-h", self.host, "-p", str(self.port), "-m", "-t", "0",
                        f"{DEVICE}.{pattern}"])


class Monitor:
    """A watching client: (seconds, "PROPERTY.ELEMENT", value) for every update it prints."""

    def __init__(self, command):
        self.updates = []
        self.arrived = threading.Condition()
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            name, _, value = line.rstrip("\n").partition("=")
            with self.arrived:
                self.updates.append((time.monotonic(), name.split(".", 1)[1], value))
                self.arrived.notify_all()

    def until(self, seen, timeout=WAIT):
        """Waits until `seen(updates)` holds for what this client has printed: another client's
        view can be ahead of this one's."""
        with self.arrived:
            if not self.arrived.wait_for(lambda: seen(self.updates), timeout):
                raise AssertionError(f"the watching client did not see it within {timeout} s: {self.updates[-10:]}")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=WAIT)
        self.reader.join(timeout=WAIT)
        self.process.stdout.close()
        return self.updates


class Server:
    """indiserver running the driver, with a scratch folder of its own. `driver_prefix` runs the
    driver through another program (setpriv, as another user), from a script indiserver starts as
    the driver; `env` adds to the server's and the driver's environment."""

    def __init__(self, driver, home=None, driver_prefix=(), env=None):
        self.dir = tempfile.mkdtemp(prefix="indi-server-")
        os.chmod(self.dir, 0o777)  # a driver of another user keeps its config here too
        if driver_prefix:
            wrapper = os.path.join(self.dir, "driver")
            with open(wrapper, "w") as f:
                f.write("#!/bin/sh\nexec " + " ".join(shlex.quote(a) for a in [*driver_prefix, driver]) + "\n")
            os.chmod(wrapper, 0o755)
            driver = wrapper
        self.home = home or self.dir
        self.logs = os.path.join(self.dir, "log")
        os.makedirs(self.logs)
        os.chmod(self.logs, 0o777)
        environment = dict(os.environ, HOME=self.home, **(env or {}))
        # -r 0: a driver that ends stays ended (indiserver would start it again); -v names its pid.
        self.process = subprocess.Popen(
            ["indiserver", "-v", "-r", "0", "-p", "0", "-u", os.path.join(self.dir, "socket"),
             "-l", self.logs, driver],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=environment)
        self.stderr = []
        self.driver_pid = None
        for line in self.process.stderr:
            self.stderr.append(line)
            m = re.search(r"Driver \S+: pid=(\d+)", line)
            if m:
                self.driver_pid = int(m.group(1))
            if "listening to port" in line:
                break
        else:
            raise RuntimeError("indiserver did not start:\n" + "".join(self.stderr))
        self.drain = threading.Thread(target=self._drain, daemon=True)
        self.drain.start()
        self.clients = Clients("127.0.0.1", listening_port(self.process.pid))
        self.clients.get("DEVICE_PORT.PORT")  # the driver has answered a first client

    def _drain(self):
        for line in self.process.stderr:
            self.stderr.append(line)

    def messages(self):
        """The device's messages, as indiserver logs them, without their time stamps."""
        out = []
        for name in sorted(os.listdir(self.logs)):
            with open(os.path.join(self.logs, name), errors="replace") as f:
                for line in f:
                    _, _, text = line.rstrip("\n").partition(f": {DEVICE}: ")
                    if text:
                        out.append(text)
        return out

    def wait_message(self, pattern, after=0, timeout=WAIT):
        """The first message matching `pattern` (a regular expression) from the `after`th on; the
        log is a file the server appends to, so it is read again until the line is there."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for message in self.messages()[after:]:
                if re.search(pattern, message):
                    return message
            time.sleep(0.05)
        raise AssertionError(f"no message like {pattern!r} within {timeout} s; messages: {self.messages()}")

    def driver_alive(self):
        # The driver can be reaped between any two looks: a folder gone, or a read that finds no
        # process, is an ended driver as much as a zombie is.
        try:
            with open(f"/proc/{self.driver_pid}/stat") as f:
                return f.read().split(") ")[1][0] != "Z"
        except (FileNotFoundError, ProcessLookupError):
            return False

    def wait_driver_end(self, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while self.driver_alive():
            if time.monotonic() > deadline:
                raise AssertionError(f"the driver is still running {timeout} s on")
            time.sleep(0.02)

    def kill(self, sig=signal.SIGKILL):
        self.process.send_signal(sig)
        self.process.wait(timeout=WAIT)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=WAIT)
        if self.driver_pid and self.driver_alive():
            self.wait_driver_end()
        self.drain.join(timeout=WAIT)
        self.process.stderr.close()
