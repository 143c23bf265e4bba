"""The lock of a path prefix: one run at a time writes the files of a prefix.

The lock is the one vandrel itself takes: flock on PREFIX.lock (created when
missing, left in place), released by the kernel when the process ends.
vandrel-run takes it before it writes anything and hands the descriptor to
vandrel (VANDREL_LOCK_FD), which then counts the lock as its own.
"""
import fcntl
import os

from .errors import WriteError


class PrefixBusy(Exception):
    """Another run holds the prefix."""


def lock_prefix(prefix):
    """Takes PREFIX.lock without waiting; returns the open descriptor that holds it (inheritable).

    Raises PrefixBusy when another process holds it and WriteError when the file cannot be created."""
    path = prefix + ".lock"
    try:
        fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o666)
    except OSError as e:
        raise WriteError(path, e.strerror or str(e)) from None
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        os.close(fd)
        raise PrefixBusy(f"{prefix} is in use by another run (lock file {path}); not started") from None
    except OSError as e:
        os.close(fd)
        raise WriteError(path, f"cannot be locked ({e.strerror or e})") from None
    os.set_inheritable(fd, True)
    return fd
