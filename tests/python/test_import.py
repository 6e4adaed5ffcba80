"""The module runs in the calling process without MPI: importing it and
searching loads no MPI library and needs no launcher."""

import subprocess
import sys


def test_no_mpi_is_loaded():
    code = (
        "import pelvaro\n"
        "p = pelvaro.problems.sample(2)\n"
        "r = pelvaro.minimize(p, p.bounds)\n"
        "maps = open('/proc/self/maps').read()\n"
        "print(r.nfev, 'libmpi' in maps, 'pelvaro' in maps)\n")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    nfev, mpi, module = done.stdout.split()
    assert int(nfev) > 0 and mpi == "False" and module == "True"
