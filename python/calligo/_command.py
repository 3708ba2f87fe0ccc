"""`calligo` on the PATH of a pip-installed package: runs the command that
was built into the package (calligo/_native/calligo), which starts the
calligo-host beside it."""

import os
import sys


def command_path():
    """The bundled command, or None when this package came without one
    (installed by `make install`, where bin/calligo is the command)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_native", "calligo")
    return path if os.access(path, os.X_OK) else None


def main():
    path = command_path()
    if path is None:
        sys.exit("calligo: this Python package carries no calligo command")
    os.execv(path, [path] + sys.argv[1:])
