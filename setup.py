"""Builds the qvorn extension with the project's own CMake build (see pyproject.toml)."""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(qvorn VERSION ([0-9.]+)", f.read()).group(1)


class CMakeBuild(build_ext):
    """Configures the library and the module alone (no tests, no benchmarks) and builds
    the module target; the built extension and the qvorn command are copied where
    setuptools packs them."""

    def build_extension(self, ext):
        build_dir = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        os.makedirs(build_dir, exist_ok=True)
        configure = ["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                     "-DQVORN_BUILD_TESTS=OFF", "-DQVORN_BUILD_BENCH=OFF", "-DQVORN_BUILD_PYTHON=ON",
                     "-DPython_EXECUTABLE=" + sys.executable]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(4, os.cpu_count() or 1)))
        subprocess.run(["cmake", "--build", build_dir, "--target", "qvorn_python", "-j", jobs], check=True)
        # (the module's target builds the qvorn command into the package's _bin too)
        built_dir = os.path.join(build_dir, "python", "qvorn")
        built = [name for name in os.listdir(built_dir) if name.startswith("_native") and name.endswith(".so")]
        if len(built) != 1:
            raise RuntimeError("the CMake build made no single _native module in %s" % built_dir)
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(built_dir, built[0]), target)
        # The command the console script and python -m qvorn run.
        command = os.path.join(os.path.dirname(target), "_bin", "qvorn")
        os.makedirs(os.path.dirname(command), exist_ok=True)
        shutil.copyfile(os.path.join(built_dir, "_bin", "qvorn"), command)
        os.chmod(command, 0o755)


setup(version=version(), ext_modules=[Extension("qvorn._native", sources=[])], cmdclass={"build_ext": CMakeBuild})
