"""The outer frame of the helper commands: every failure becomes one line on standard error.

A failure names what could not be done, the file and the reason, and ends with exit status 1
(argparse gives 2 for a bad command line); no traceback reaches the user."""
import sys

from .errors import InputError, WriteError
from .prefixlock import PrefixBusy


def describe(error):
    """One line for an exception: what failed, on which file, and why."""
    if isinstance(error, (InputError, WriteError, PrefixBusy)):
        return str(error)
    if isinstance(error, OSError):
        why = error.strerror or str(error)
        return f"{error.filename}: {why}" if error.filename is not None else f"input/output error: {why}"
    if isinstance(error, MemoryError):
        return "out of memory"
    return f"internal error ({type(error).__name__}: {error})"


def guarded(prog, main, argv=None):
    """Runs main(argv); any exception is printed as one line '<prog>: ...' and gives exit status 1."""
    try:
        return main(argv)
    except KeyboardInterrupt:
        print(f"{prog}: interrupted", file=sys.stderr)
        return 130
    except Exception as e:  # noqa: BLE001 - the last frame: one line, never a traceback
        print(f"{prog}: {describe(e)}", file=sys.stderr)
        return 1
