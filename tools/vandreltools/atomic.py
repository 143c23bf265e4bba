"""Writing a file so that readers see the old file or the complete new one, never a part."""
import os
import tempfile

from .errors import WriteError


def write_atomic(path, text, binary=False):
    """Writes text (or bytes) to a temporary file beside path, then renames it into place.

    Any failure (no folder, no permission, a full disk) raises WriteError naming path; the old file
    stays as it was.  A path that names something other than a regular file (a device such as
    /dev/stdout, a pipe) is written directly; a symbolic link stays a link and its target is
    replaced."""
    if os.path.exists(path) and not os.path.isfile(path):
        _write_directly(path, text, binary)
        return
    target = os.path.realpath(path) if os.path.islink(path) and os.path.exists(path) else path
    _replace(target, text, binary, shown=path)


def _write_directly(path, text, binary):
    try:
        with open(path, "wb" if binary else "w", **({} if binary else {"encoding": "utf-8", "newline": ""})) as out:
            out.write(text)
    except OSError as e:
        raise WriteError(path, e.strerror or str(e)) from None


def _replace(path, text, binary, shown):
    folder = os.path.dirname(os.path.abspath(path))
    try:
        fd, tmp = tempfile.mkstemp(prefix=os.path.basename(path) + ".", suffix=".tmp", dir=folder)
    except OSError as e:
        raise WriteError(shown, e.strerror or str(e)) from None
    try:
        mode = "wb" if binary else "w"
        with os.fdopen(fd, mode, **({} if binary else {"encoding": "utf-8", "newline": ""})) as out:
            out.write(text)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException as e:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        if isinstance(e, OSError):
            raise WriteError(shown, e.strerror or str(e)) from None
        raise


def make_folder(path):
    """Creates the folder path (and its parents) unless it exists; WriteError when that fails."""
    if not path or os.path.isdir(path):
        return
    try:
        os.makedirs(path, exist_ok=True)
    except FileExistsError:
        raise WriteError(path, "a file of that name is in the way", "create the folder") from None
    except OSError as e:
        raise WriteError(path, e.strerror or str(e), "create the folder") from None


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None
