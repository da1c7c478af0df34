"""Whether another open file holds a serial device, as a second open finds out."""
import errno
import fcntl
import os


def held_elsewhere(path):
    """The kernel refuses the open itself while TIOCEXCL is set (except to root, who gets past it
    and finds the exclusive lock)."""
    try:
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError as error:
        if error.errno == errno.EBUSY:
            return True
        raise
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(fd)
