"""Why the package's compiled part (_native) did not load, in words that say what to do:
a package folder of Python files alone (the build made only the command) or an
extension built for another interpreter."""

import os
import sys
import sysconfig

BUILD_IT = ("build it with `cmake --build build --target qvorn_python` (scripts/example.sh does), "
            "or install the package with `/usr/bin/python3 -m pip install --no-build-isolation .`")


def explain(init_file, error):
    folder = os.path.dirname(os.path.abspath(init_file))
    built = sorted(name for name in os.listdir(folder) if name.startswith("_native") and name.endswith(".so"))
    if not built:
        return "the qvorn package in %s is incomplete: it has no compiled extension (_native); %s" % (folder, BUILD_IT)
    wanted = "_native" + (sysconfig.get_config_var("EXT_SUFFIX") or ".so")
    if wanted not in built:
        return ("the qvorn package in %s has its compiled extension built for another Python (%s), not for %s %s "
                "(%s); %s" % (folder, ", ".join(built), sys.executable, sys.version.split()[0], wanted, BUILD_IT))
    return "the qvorn package's compiled extension %s does not load: %s" % (os.path.join(folder, wanted), error)
