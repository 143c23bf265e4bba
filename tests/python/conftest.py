"""The module under test comes from the build tree (VANDREL_PYTHON_DIR) and the program it must
agree with is the one built beside it (VANDREL)."""
import os
import sys

BUILD_PYTHON = os.environ.get("VANDREL_PYTHON_DIR")
if BUILD_PYTHON:
    sys.path.insert(0, BUILD_PYTHON)
