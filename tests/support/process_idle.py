"""Whether a single-threaded event-loop program has done everything it was given to do, from
/proc and the socket table: it sleeps in its wait for input, nothing it was sent waits unread on
its sockets, and nothing it sent waits unread at the other end.

For a toolkit program on X this marks the end of its drawing: the toolkit handles every event it
has read, draws what they changed and flushes, and only then waits again. So once a window has the
keyboard and its program is idle, the window shows what having the keyboard looks like. A window
manager maps and focuses a new window by itself, well before a busy program has painted it."""
import os
import platform
import re
import subprocess

# The system calls an event loop waits for input in (select, poll and their p- forms), by machine.
WAIT_CALLS = {
    "x86_64": {7, 23, 270, 271},
    "aarch64": {72, 73},
}


def _waiting_for_input(pid):
    """Its (only) thread is blocked in one of the waits above; /proc names the call it sleeps in."""
    try:
        with open("/proc/%d/syscall" % pid) as text:
            call = text.read().split()
    except OSError:
        return False
    return bool(call) and call[0].isdigit() and int(call[0]) in WAIT_CALLS[platform.machine()]


def _socket_inodes(pid):
    found = []
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        match = re.fullmatch(r"socket:\[(\d+)\]", target)
        if match:
            found.append(match.group(1))
    return found


def _unread():
    """Unread bytes of each local stream socket, and its peer: {inode: (bytes, peer inode)}."""
    table = subprocess.run(["ss", "--unix", "--all", "--numeric", "--no-header"], check=True, capture_output=True,
                           text=True, timeout=10).stdout
    unread = {}
    for line in table.splitlines():
        fields = line.split()
        if len(fields) < 8:
            continue
        # Netid State Recv-Q Send-Q Local-address Local-inode Peer-address Peer-inode
        unread[fields[5]] = (int(fields[2]), fields[7])
    return unread


def idle(pid):
    """Whether process `pid` waits for input with nothing unread on either side of its sockets."""
    if not _waiting_for_input(pid):
        return False
    unread = _unread()
    for inode in _socket_inodes(pid):
        pending, peer = unread.get(inode, (0, None))
        if pending or unread.get(peer, (0, None))[0]:
            return False
    # And waits still: it did not wake and read something while its sockets were looked at.
    return _waiting_for_input(pid)
