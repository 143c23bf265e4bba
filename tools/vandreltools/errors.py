"""The one error type of the helper commands: a bad input, named by file, line and value."""


class InputError(Exception):
    """An input that cannot be used; the message names the file, the line and the value."""

    def __init__(self, path, line, message, value=None):
        self.path = path
        self.line = line
        self.value = value
        where = f"{path}, line {line}" if line else str(path)
        text = f"{where}: {message}"
        if value is not None:
            text += f": {value!r}"
        super().__init__(text)


class WriteError(Exception):
    """An output that could not be written; the message names the file and the system's reason."""

    def __init__(self, path, reason, action="write"):
        self.path = path
        super().__init__(f"cannot {action} {path}: {reason}")
