"""The state a program meets after another one's memory: a process that touches 1 GB and
frees it, run just before the program timed.

On a machine in use, the memory a program gets was used and freed by others a moment
before; in a virtual machine that gives free memory back to its host, much of it must be
backed again on first touch. A benchmark that only runs its programs back to back keeps
reusing the memory the previous run freed and misses that cost, so the benchmarks give a
second figure for our runs, each right after touch_and_free()."""

import subprocess

TOUCH_AND_FREE = ["/usr/bin/python3", "-c", "b = b'\\x01' * (1 << 30)"]


def touch_and_free():
    subprocess.run(TOUCH_AND_FREE, check=True)
