"""The installed module: cmake --install into a scratch prefix, then the
module imported from there by Debian's interpreter in an empty environment,
searching a problem whose data it finds by itself."""

import os
import subprocess
import sys


def test_the_installed_module_imports_and_searches(tmp_path):
    prefix = tmp_path / "prefix"
    done = subprocess.run([os.environ["CMAKE_COMMAND"], "--install",
                           os.environ["BUILD_DIR"], "--prefix", str(prefix)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    site = prefix / "lib" / "python3" / "dist-packages"
    code = (
        "import pelvaro\n"
        "g = pelvaro.problems.grishagin(1)\n"
        "r = pelvaro.minimize(g, g.bounds, eps=0.001)\n"
        "print(pelvaro.__file__)\n"
        "print(r.nfev, g.solved(r.x))\n")
    # Only the sanitizer build's runtimes, when the tests run with them.
    env = {k: os.environ[k] for k in ("LD_PRELOAD", "ASAN_OPTIONS") if k in os.environ}
    env["PYTHONPATH"] = str(site)
    done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path,
                          env=env, capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    where, result = done.stdout.splitlines()
    assert where.startswith(str(site) + "/pelvaro.")
    nfev, solved = result.split()
    assert int(nfev) > 0 and solved == "True"
