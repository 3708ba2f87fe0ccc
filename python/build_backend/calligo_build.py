"""The build backend behind `pip install .` (PEP 517), standard library only.

It builds libcalligo, calligo-host and calligo with CMake (the target
`calligo_installed`: no tests, no benchmarks), installs them into a staging
folder, and packs a wheel of the Python package with the three files inside
it, in calligo/_native/:

    calligo/__init__.py ...        the package from python/calligo
    calligo/_install.py            tells the package where its library lies
    calligo/_native/libcalligo.so.1
    calligo/_native/calligo-host   found by the library beside itself
    calligo/_native/calligo        the command; `calligo` on PATH runs it

The wheel is tagged py3-none-<platform>: any Python 3 (the package is plain
Python over the library through ctypes), this machine's kind of binaries.
The shared system libraries (fontconfig, FreeType, HarfBuzz, ICU, libpng,
libwebp) are not bundled: `scripts/install-deps.sh runtime` installs them.
"""

import base64
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

NAME = "calligo"
SUMMARY = "Styled text in, pixels out: text effects rendered to RGBA pictures"
_EPOCH = (1980, 1, 1, 0, 0, 0)  # fixed zip dates: the same tree gives the same wheel


def _source_dir():
    # PEP 517 runs the backend with the source tree as working folder.
    return os.path.abspath(os.getcwd())


def _version():
    with open(os.path.join(_source_dir(), "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(\s*calligo\s+VERSION\s+([0-9.]+)", f.read())
    if not match:
        raise RuntimeError("calligo_build: no project(calligo VERSION x.y.z) in CMakeLists.txt")
    return match.group(1)


def _setting(config_settings, key, env):
    if config_settings and config_settings.get(key):
        return config_settings[key]
    return os.environ.get(env) or None


def _run(words):
    print("calligo_build: " + " ".join(shlex.quote(w) for w in words), file=sys.stderr, flush=True)
    subprocess.run(words, check=True, stdout=sys.stderr)


def _build(config_settings, stage):
    """Configures (when new) and builds the tree, then installs it into `stage`."""
    source = _source_dir()
    build = os.path.abspath(_setting(config_settings, "build-dir", "CALLIGO_BUILD_DIR")
                            or os.path.join(source, "build-python"))
    cmake = shutil.which("cmake")
    if not cmake:
        raise RuntimeError("calligo_build: cmake not found; `bash scripts/install-deps.sh build` "
                           "installs what building Calligo needs")
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        _run([cmake, "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DCALLIGO_TESTS=OFF"]
             + shlex.split(os.environ.get("CMAKE_ARGS", "")))
    words = [cmake, "--build", build, "--target", "calligo_installed"]
    if not os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL"):
        words += ["-j", str(os.cpu_count() or 1)]
    _run(words)
    _run([cmake, "--install", build, "--prefix", stage])


def _native_files(stage):
    """(name in calligo/_native, path in the staging prefix) of the three binaries."""
    files = {"calligo-host": os.path.join(stage, "bin", "calligo-host"),
             "calligo": os.path.join(stage, "bin", "calligo")}
    for folder, _, names in os.walk(stage):
        if "libcalligo.so.1" in names:  # lib/ or lib/<multiarch>/
            files["libcalligo.so.1"] = os.path.realpath(os.path.join(folder, "libcalligo.so.1"))
    missing = [name for name in ("calligo-host", "calligo", "libcalligo.so.1")
               if not os.path.isfile(files.get(name, ""))]
    if missing:
        raise RuntimeError("calligo_build: the install step left out " + ", ".join(missing))
    return sorted(files.items())


def _platform_tag():
    return re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())


def _dist_info(version):
    return f"{NAME}-{version}.dist-info"


def _metadata(version):
    readme = ""
    path = os.path.join(_source_dir(), "README.md")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            readme = f.read()
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {version}\nSummary: {SUMMARY}\n"
            "License: MIT\nRequires-Python: >=3.8\n"
            "Classifier: License :: OSI Approved :: MIT License\n"
            "Classifier: Operating System :: POSIX :: Linux\n"
            "Description-Content-Type: text/markdown\n\n" + readme)


_ENTRY_POINTS = "[console_scripts]\ncalligo = calligo._command:main\n"


def _write_metadata_files(folder, version):
    info = os.path.join(folder, _dist_info(version))
    os.makedirs(info, exist_ok=True)
    with open(os.path.join(info, "METADATA"), "w", encoding="utf-8") as f:
        f.write(_metadata(version))
    with open(os.path.join(info, "entry_points.txt"), "w", encoding="utf-8") as f:
        f.write(_ENTRY_POINTS)
    return os.path.basename(info)


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


class _Wheel:
    def __init__(self, path):
        self._zip = zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED)
        self._record = []

    def add(self, name, data, executable=False):
        if isinstance(data, str):
            data = data.encode("utf-8")
        info = zipfile.ZipInfo(name, _EPOCH)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = (0o100755 if executable else 0o100644) << 16
        self._zip.writestr(info, data)
        self._record.append(_record_line(name, data))

    def close(self, record_name):
        self._record.append(f"{record_name},,")
        info = zipfile.ZipInfo(record_name, _EPOCH)
        info.external_attr = 0o100644 << 16
        self._zip.writestr(info, "\n".join(self._record) + "\n")
        self._zip.close()


# ---------------------------------------------------------------- PEP 517 hooks

def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    return _write_metadata_files(metadata_directory, _version())


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = _version()
    source = _source_dir()
    package = os.path.join(source, "python", NAME)
    name = f"{NAME}-{version}-py3-none-{_platform_tag()}.whl"
    os.makedirs(wheel_directory, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="calligo-wheel-") as work:
        stage = os.path.join(work, "stage")
        _build(config_settings, stage)
        wheel = _Wheel(os.path.join(wheel_directory, name))
        for entry in sorted(os.listdir(package)):
            if entry.endswith(".py") and entry != "_install.py":
                with open(os.path.join(package, entry), "rb") as f:
                    wheel.add(f"{NAME}/{entry}", f.read())
        wheel.add(f"{NAME}/_install.py",
                  "# Written by the wheel build: where libcalligo lies, relative to this folder.\n"
                  'LIBRARY = "_native/libcalligo.so.1"\n')
        for native, path in _native_files(stage):
            with open(path, "rb") as f:
                wheel.add(f"{NAME}/_native/{native}", f.read(), executable=native != "libcalligo.so.1")
        info = _dist_info(version)
        wheel.add(f"{info}/METADATA", _metadata(version))
        wheel.add(f"{info}/WHEEL", "Wheel-Version: 1.0\nGenerator: calligo_build\n"
                                   f"Root-Is-Purelib: false\nTag: py3-none-{_platform_tag()}\n")
        wheel.add(f"{info}/entry_points.txt", _ENTRY_POINTS)
        with open(os.path.join(source, "LICENSE"), "rb") as f:
            wheel.add(f"{info}/LICENSE", f.read())
        wheel.close(f"{info}/RECORD")
    return name
