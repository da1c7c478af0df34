"""The hardware test guest: a stock Debian kernel and a busybox initramfs under QEMU, its trace.

A run boots qemu-system-x86_64 with the devices asked for, lets the initramfs's init load the
drivers and run one program, and returns what the program printed (over a virtio console) and the
emulator's trace events with their host timestamps. Everything a run writes goes to a fresh
folder under the given parent, so two runs never share a file.
"""

import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
QEMU = shutil.which("qemu-system-x86_64")
BUSYBOX = "/bin/busybox"
SKIP = 77  # CTest's SKIP_RETURN_CODE for this tier

# Where the markers of the guest programs go: LPT1's data register, seen in the trace as a
# parallel-port write, an event no serial line produces.
MARKER_EVENT = "parallel_ioport_write"

# The serial lines as QEMU's devices report them.
TRACE_EVENTS = ("serial_write", "usb_serial_handle_control", MARKER_EVENT)

FTDI_SET_MODEM_CTRL = 0x4001  # vendor OUT request 1
FTDI_SET_FLOW_CTRL = 0x4002


def skip(message):
    print(f"SKIP: {message}")
    sys.exit(SKIP)


def require_qemu():
    """Skips the caller where QEMU cannot run at all: not installed, or no busybox to boot."""
    if not QEMU:
        skip("qemu-system-x86_64 is not installed (bash scripts/setup.sh installs qemu-system-x86)")
    if not os.access(BUSYBOX, os.X_OK):
        skip("busybox is not installed (bash scripts/setup.sh installs busybox-static)")
    probe = subprocess.run([QEMU, "-accel", "help"], capture_output=True, text=True)
    if probe.returncode != 0 or "tcg" not in probe.stdout:
        skip(f"qemu-system-x86_64 cannot run here: {probe.stderr.strip() or probe.stdout.strip()}")


def fetch_kernel():
    """The folder holding boot/vmlinuz-VERSION and lib/modules/VERSION, fetched once a machine."""
    out = subprocess.run(["bash", os.path.join(ROOT, "scripts", "fetch-guest-kernel.sh")],
                         stdout=subprocess.PIPE, check=True, text=True)
    tree = out.stdout.strip().splitlines()[-1]
    version = os.path.basename(tree)[len("linux-image-"):]
    return tree, version


def kvm_works(scratch):
    """KVM only when a stock KVM module drives it and a guest really runs on it: /dev/kvm can
    exist and open while being a backend that a stock kernel cannot use."""
    if not any(os.path.isdir(f"/sys/module/{m}") for m in ("kvm_intel", "kvm_amd")):
        return False
    if not os.access("/dev/kvm", os.R_OK | os.W_OK):
        return False
    # A boot sector that writes 0 to the debug-exit port: QEMU ends with status 1.
    sector = bytes([0xB0, 0x00, 0xE6, 0xF4, 0xF4, 0xEB, 0xFD]).ljust(510, b"\0") + b"\x55\xAA"
    image = os.path.join(scratch, "kvm-probe.img")
    with open(image, "wb") as f:
        f.write(sector)
    try:
        run = subprocess.run([QEMU, "-accel", "kvm", "-nodefaults", "-no-user-config", "-display", "none",
                              "-drive", f"format=raw,file={image},if=floppy",
                              "-device", "isa-debug-exit,iobase=0xf4,iosize=1"],
                             capture_output=True, timeout=20)
    except subprocess.TimeoutExpired:
        return False
    return run.returncode == 1


# --- initramfs -----------------------------------------------------------------------------------

class Cpio:
    """A newc cpio archive, the initramfs format, written without any outside tool."""

    def __init__(self):
        self.data = bytearray()
        self.ino = 1
        self.dirs = set()
        self.files = set()

    def _entry(self, name, mode, body=b""):
        header = "070701" + "".join(f"{v:08x}" for v in (
            self.ino, mode, 0, 0, 1, 0, len(body), 0, 0, 0, 0, len(name) + 1, 0))
        self.ino += 1
        self.data += header.encode() + name.encode() + b"\0"
        self.data += b"\0" * (-len(self.data) % 4)
        self.data += body
        self.data += b"\0" * (-len(self.data) % 4)

    def dir(self, name):
        name = name.strip("/")
        if not name or name in self.dirs:
            return
        self.dir(os.path.dirname(name))
        self.dirs.add(name)
        self._entry(name, stat.S_IFDIR | 0o755)

    def file(self, name, body, mode=0o644):
        name = name.strip("/")
        self.dir(os.path.dirname(name))
        self._entry(name, stat.S_IFREG | mode, body)

    def copy(self, name, source):
        if name.strip("/") in self.files:
            return
        self.files.add(name.strip("/"))
        with open(source, "rb") as f:
            body = f.read()
        self.file(name, body, 0o755 if os.access(source, os.X_OK) else 0o644)

    def symlink(self, name, target):
        name = name.strip("/")
        self.dir(os.path.dirname(name))
        self._entry(name, stat.S_IFLNK | 0o777, target.encode())

    def finish(self):
        self._entry("TRAILER!!!", 0)
        return bytes(self.data)


def module_order(modules_dir, names):
    """The .ko files that load `names`, each after what it depends on, from modules.dep."""
    deps = {}
    with open(os.path.join(modules_dir, "modules.dep")) as f:
        for line in f:
            path, _, rest = line.partition(":")
            deps[path] = rest.split()
    by_name = {re.sub(r"\.ko(\..*)?$", "", os.path.basename(p)).replace("-", "_"): p for p in deps}
    order = []

    def add(path):
        if path in order:
            return
        for dep in reversed(deps[path]):  # modules.dep lists the deepest dependency last
            add(dep)
        order.append(path)

    for name in names:
        if name not in by_name:
            raise RuntimeError(f"no module {name} in {modules_dir}")
        add(by_name[name])
    return order


def shared_libraries(program):
    """The shared objects a dynamic program loads, from the host's dynamic loader."""
    out = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
    libs = []
    for line in out.splitlines():
        m = re.search(r"(/\S+) \(0x", line)
        if m:
            libs.append(m.group(1))
    return libs


INIT = """#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
for m in $(cat /modules.order); do insmod "/$m" || echo "init: cannot load $m"; done
# The program's output, and any message of the kernel's, go to the virtio console. On a busy host
# it can take seconds to come, and even once its device is there an open can fail for a while;
# a failed redirection of a plain exec ends init, through `command` it does not. So init tries
# until it holds the console, as long as it takes (the host's time limit for the guest ends a
# guest that hangs), and only once the device is there: a redirection to a missing one would
# make a plain file of that name.
until [ -c /dev/hvc0 ] && command exec >/dev/hvc0 2>&1 </dev/null; do sleep 0.05; done
for d in $(cat /wait-for); do
  for i in $(seq 1200); do [ -e "$d" ] && break; sleep 0.05; done
  [ -e "$d" ] || echo "init: $d did not appear"
done
echo "init: running"
sh /run.sh
echo "init: done $?"
poweroff -f
"""


class Guest:
    """One machine: its devices, its drivers, the programs it carries and the script it runs."""

    def __init__(self, parent):
        os.makedirs(parent, exist_ok=True)
        self.dir = tempfile.mkdtemp(prefix="guest.", dir=parent)
        self.devices = []      # QEMU options
        self.modules = ["virtio_pci", "virtio_console"]
        self.wait_for = []     # device nodes the script needs
        self.cpio = Cpio()
        self.script = ""

    def path(self, name):
        return os.path.join(self.dir, name)

    def add_16550(self, index):
        """A 16550A at the standard address of COM<index+1>; what it transmits lands in a file."""
        self.devices += ["-chardev", f"file,id=uart{index},path={self.path(f'uart{index}.tx')}",
                         "-device", f"isa-serial,index={index},chardev=uart{index}"]
        self.wait_for.append(f"/dev/ttyS{index}")

    def add_ftdi(self):
        """An FTDI adapter on an xHCI controller; what it transmits lands in a file."""
        self.devices += ["-device", "qemu-xhci,id=xhci",
                         "-chardev", f"file,id=ftdi,path={self.path('ftdi.tx')}",
                         "-device", "usb-serial,bus=xhci.0,chardev=ftdi"]
        self.modules += ["xhci_pci", "ftdi_sio"]
        self.wait_for.append("/dev/ttyUSB0")

    def add_driver(self, driver):
        """The one device a tier test drives: "16550" (COM2's UART), "ftdi" or "acm" (the gadget)."""
        if driver == "16550":
            self.add_16550(1)
        elif driver == "ftdi":
            self.add_ftdi()
        else:
            self.add_acm_gadget()

    def add_acm_gadget(self):
        """A CDC-ACM device without hardware: g_serial's gadget on dummy_hcd's software controller,
        cdc_acm on the host side of the same machine (/dev/ttyACM0; the gadget's end is
        /dev/ttyGS0), usbmon to read its bus. usb_f_acm is loaded ahead of g_serial, which would
        ask for it through a modprobe the initramfs does not have."""
        self.modules += ["dummy_hcd", "cdc_acm", "usbmon", "u_serial", "usb_f_acm", "g_serial"]
        self.wait_for += ["/dev/ttyACM0", "/dev/ttyGS0"]

    def add_program(self, source, name=None):
        name = name or "/bin/" + os.path.basename(source)
        self.cpio.copy(name, source)
        return name

    def add_dynamic_program(self, source):
        """A dynamically linked host program with its shared objects, at the same paths."""
        for lib in shared_libraries(source):
            self.cpio.copy(lib, lib)  # the file's contents, wherever its links point
        self.cpio.copy(source, source)
        return source

    def add_python(self, imports):
        """The host's Python with the modules that `imports` loads, at the host's paths; the guest
        runs it by the command this returns."""
        python = os.path.realpath("/usr/bin/python3")
        listing = ("import sys, importlib.util as u\n"
                   f"import {imports}\n"
                   "for m in list(sys.modules.values()):\n"
                   "    f = getattr(m, '__file__', None)\n"
                   "    if f:\n"
                   "        print(f)\n"
                   "        if f.endswith('.py'): print(u.cache_from_source(f))\n")
        out = subprocess.run([python, "-S", "-c", listing], capture_output=True, text=True, check=True,
                             env={"PYTHONPATH": "/usr/lib/python3/dist-packages"}).stdout
        for path in sorted(set(out.split())):
            if os.path.isfile(path):
                self.cpio.copy(path, path)
                if path.endswith(".so"):
                    for lib in shared_libraries(path):
                        self.cpio.copy(lib, lib)
        self.add_dynamic_program(python)
        self.cpio.symlink("/usr/bin/python3", os.path.basename(python))
        return "env PYTHONPATH=/usr/lib/python3/dist-packages /usr/bin/python3 -S"

    def transmitted(self):
        """The data bytes each serial device sent, by device file."""
        out = {}
        for name in os.listdir(self.dir):
            if name.endswith(".tx"):
                with open(self.path(name), "rb") as f:
                    out[name[:-3]] = f.read()
        return out

    def run(self, kernel_tree, version, timeout=240):
        """Boots, runs the script, powers off. Returns (console text, trace events)."""
        modules_dir = os.path.join(kernel_tree, "lib", "modules", version)
        order = module_order(modules_dir, self.modules)
        for ko in order:
            self.cpio.copy(ko, os.path.join(modules_dir, ko))
        self.cpio.file("modules.order", "\n".join(order).encode() + b"\n")
        self.cpio.file("wait-for", " ".join(self.wait_for).encode() + b"\n")
        self.cpio.copy("bin/busybox", BUSYBOX)
        for d in ("dev", "proc", "sys", "tmp"):
            self.cpio.dir(d)
        self.cpio.file("init", INIT.encode(), 0o755)
        self.cpio.file("run.sh", self.script.encode(), 0o755)
        initrd = self.path("initramfs.cpio")
        with open(initrd, "wb") as f:
            f.write(self.cpio.finish())

        accel = "kvm" if kvm_works(self.dir) else "tcg"
        self.accel = accel
        console = self.path("console.log")
        trace = self.path("trace.log")
        # Markers: a parallel port no driver in the guest knows, its output discarded.
        command = [QEMU, "-accel", accel, "-M", "pc", "-m", "256", "-smp", "1",
                   "-nodefaults", "-no-user-config", "-display", "none", "-no-reboot",
                   "-kernel", os.path.join(kernel_tree, "boot", f"vmlinuz-{version}"),
                   "-initrd", initrd,
                   "-append", "console=hvc0 quiet loglevel=3 panic=-1 rdinit=/init",
                   "-device", "virtio-serial-pci",
                   "-chardev", f"file,id=console,path={console}",
                   "-device", "virtconsole,chardev=console",
                   "-chardev", "null,id=markers",
                   "-device", "isa-parallel,index=0,chardev=markers",
                   *self.devices,
                   "-msg", "timestamp=on", "-D", trace]
        for event in TRACE_EVENTS:
            command += ["-trace", event]
        started = time.monotonic()
        try:
            proc = subprocess.run(command, capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise RuntimeError(f"the guest did not power off within {timeout} s; console:\n" + read(console))
        self.seconds = time.monotonic() - started
        text = read(console)
        if proc.returncode != 0 or "init: done" not in text:
            raise RuntimeError(f"the guest failed (QEMU status {proc.returncode}): {proc.stderr}\n"
                               f"console:\n{text}")
        return text, parse_trace(read(trace))


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


# --- the trace ------------------------------------------------------------------------------------

DEVICE_EVENT = {"16550": "serial_write", "ftdi": "usb_serial_handle_control"}


class Lines:
    """DTR and RTS as the device's register writes or control requests leave them."""

    def __init__(self, driver):
        self.driver = driver
        self.dtr = self.rts = False  # both low until the trace says otherwise
        self.lcr = 0
        self.data_bytes = 0

    def apply(self, args):
        """Takes one trace event of the device; returns the line change it made, or None."""
        fields = args.split()
        if self.driver == "16550":
            # "write addr 0x04 val 0x0b"
            addr, val = int(fields[2], 16), int(fields[4], 16)
            if addr == 3:
                self.lcr = val
            if addr == 0 and not self.lcr & 0x80:  # THR, not the divisor latch
                self.data_bytes += 1
            if addr != 4:
                return None
            dtr, rts = bool(val & 1), bool(val & 2)
        else:
            # "dev 0:1 got control 0x4001, value 0x303": bits 8/9 say which lines, 0/1 to what
            request, value = int(fields[4].rstrip(","), 16), int(fields[6], 16)
            if request != FTDI_SET_MODEM_CTRL:
                return None
            dtr = bool(value & 1) if value & 0x100 else self.dtr
            rts = bool(value & 2) if value & 0x200 else self.rts
        return self._move(dtr, rts)

    def _move(self, dtr, rts):
        moved = [(name, "up" if new else "down")
                 for name, old, new in (("DTR", self.dtr, dtr), ("RTS", self.rts, rts)) if old != new]
        self.dtr, self.rts = dtr, rts
        if len(moved) == 2 and moved[0][1] == moved[1][1]:
            return f"DTR+RTS {moved[0][1]}"  # one write moved both
        return "+".join(f"{name} {way}" for name, way in moved) or None

    def state(self):
        return f"DTR {'up' if self.dtr else 'low'}, RTS {'up' if self.rts else 'low'}"


def marker_value(args):
    """The value a marker event wrote to the data register, or None for the other registers."""
    fields = args.split()  # "write [SW] addr 0x00 val 0x01"
    return int(fields[5], 16) if int(fields[3], 16) == 0 else None


# "1234@1700000000.123456:serial_write write addr 0x04 val 0x0b"
TRACE_LINE = re.compile(r"^\d+@(\d+)\.(\d{6}):(\w+) (.*)$")


def parse_trace(text):
    """Trace events as (microseconds, event, arguments text), in order."""
    events = []
    for line in text.splitlines():
        m = TRACE_LINE.match(line)
        if m and m.group(3) in TRACE_EVENTS:
            events.append((int(m.group(1)) * 1_000_000 + int(m.group(2)), m.group(3), m.group(4)))
    return events


if __name__ == "__main__":
    # "guest.py fetch": the kernel, for the tests' set-up; skipped where QEMU cannot run.
    require_qemu()
    print("guest kernel: %s (%s)" % fetch_kernel())


def data_failures(driver, lines, console, machine):
    """Prints what data left the device under test, and returns the failures it makes: bulk OUT
    bytes and bytes at the gadget's tty for cdc_acm, else transmitter writes and bytes that left
    the emulated device."""
    if driver == "acm":
        import usbmon  # the gadget's side of the bus, in the guest's console
        received = usbmon.gadget_received(console)
        print(f"data bytes: {lines.data_bytes} sent to the device (bulk OUT), {received} arrived at its tty")
        if lines.data_bytes or received != 0:
            return [f"data was transmitted: {lines.data_bytes} bulk OUT bytes, {received} at the gadget"]
        return []
    sent = machine.transmitted()
    print(f"data bytes: {lines.data_bytes} written to the transmitter, {sum(map(len, sent.values()))} "
          f"left the device")
    if lines.data_bytes or any(sent.values()):
        return [f"data was transmitted: {lines.data_bytes} THR writes, {sent}"]
    return []


def report(machine, failures, passed):
    """A tier test's end: its failures, with the folder that keeps the trace and the console, or
    that folder removed and `passed` said. The test's exit status."""
    if failures:
        print(f"FAILED ({machine.dir} holds the trace and the console):")
        for failure in failures:
            print("  " + failure)
        return 1
    shutil.rmtree(machine.dir, ignore_errors=True)
    print(passed)
    return 0
