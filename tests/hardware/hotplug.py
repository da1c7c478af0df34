"""Pulling and plugging a guest's USB adapter from the host: QEMU's monitor (QMP) and a control
port over which the guest asks for it.

The guest writes "unplug" or "replug" on a virtio serial port named ctl and reads "ok" once the
host has done it (QMP device_del, then the DEVICE_DELETED event; or device_add). Both sockets are
made by this side in a folder of its own from mktemp, and QEMU connects to them, so two guests
never share one and QEMU never waits for a client.
"""

import json
import os
import shutil
import socket
import tempfile
import threading

# The guest's side: "ctl unplug" or "ctl replug", status 0 once the host answered "ok". A virtio
# port takes one open at a time, so the request and the answer share one descriptor.
GUEST_CTL = """#!/bin/busybox sh
for p in /sys/class/virtio-ports/*; do [ "$(cat $p/name)" = ctl ] && port=/dev/${p##*/}; done
exec 3<>"$port"
echo "$1" >&3
read -r answer <&3
[ "$answer" = ok ]
"""


class Hotplug:
    """A USB serial adapter QEMU can remove and add again: `driver` on `bus`, on chardev `chardev`."""

    def __init__(self, machine, driver, bus, chardev):
        # Unix socket paths are short (108 bytes): a folder of its own under the temporary folder.
        self.dir = tempfile.mkdtemp(prefix="brisquel-hotplug.")
        self.driver, self.bus, self.chardev = driver, bus, chardev
        self.count = 0
        self.log = []  # (request, QMP commands and what came back)
        self.listeners = {}
        for name in ("qmp", "ctl"):
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.bind(os.path.join(self.dir, name))
            s.listen(1)
            s.settimeout(60)
            self.listeners[name] = s
        machine.devices += ["-device", self._options(),
                            "-qmp", "unix:" + os.path.join(self.dir, "qmp"),
                            "-chardev", f"socket,id=ctl,path={os.path.join(self.dir, 'ctl')}",
                            "-device", "virtserialport,chardev=ctl,name=ctl"]
        machine.cpio.file("bin/ctl", GUEST_CTL.encode(), 0o755)
        self.error = None
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _id(self):
        return f"{self.driver}{self.count}"

    def _options(self):
        return f"{self.driver},bus={self.bus},chardev={self.chardev},id={self._id()}"

    def _serve(self):
        try:
            qmp, _ = self.listeners["qmp"].accept()
            ctl, _ = self.listeners["ctl"].accept()
            self.qmp = qmp.makefile("rw")
            self._read_until(("QMP",))
            self._execute("qmp_capabilities")
            for request in ctl.makefile("r"):
                request = request.strip()
                ok = self._unplug() if request == "unplug" else self._replug() if request == "replug" else False
                ctl.sendall(b"ok\n" if ok else b"failed\n")
        except Exception as e:  # reported by finish(); the guest's request then fails
            self.error = repr(e)

    def _read_until(self, keys, event=None):
        """Messages until one holding one of `keys` (or the event `event`); returns it."""
        while True:
            line = self.qmp.readline()
            if not line:
                raise RuntimeError("QMP closed")
            message = json.loads(line)
            if any(k in message for k in keys) or (event and message.get("event") == event):
                return message

    def _execute(self, command, **arguments):
        self.qmp.write(json.dumps({"execute": command, "arguments": arguments}) + "\n")
        self.qmp.flush()
        answer = self._read_until(("return", "error"))
        self.log.append((command, arguments, answer))
        return "error" not in answer

    def _unplug(self):
        device = self._id()
        self.qmp.write(json.dumps({"execute": "device_del", "arguments": {"id": device}}) + "\n")
        self.qmp.flush()
        # The return and DEVICE_DELETED come in either order; both must come.
        seen = set()
        while seen != {"return", "deleted"}:
            message = self._read_until(("return", "error"), event="DEVICE_DELETED")
            if "error" in message:
                return False
            if "return" in message:
                seen.add("return")
            elif message.get("data", {}).get("device") == device:
                seen.add("deleted")
        self.log.append(("device_del", device, "deleted"))
        return True

    def _replug(self):
        self.count += 1
        return self._execute("device_add", driver=self.driver, bus=self.bus, chardev=self.chardev, id=self._id())

    def finish(self):
        for s in self.listeners.values():
            s.close()
        shutil.rmtree(self.dir, ignore_errors=True)
        return self.error
