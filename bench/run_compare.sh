#!/usr/bin/env bash
# Runs each benchmark program (bench/*/NAME.zt) beside its Lua 5.4 and
# Python 3 equivalents (NAME.lua, NAME.py), whole processes with start-up
# included, and prints for each the median wall time and the median CPU time
# (user + system) of RUNS runs, and the ratios of the CPU times to Lua's and
# Python's. The programs run interleaved, so that a change in the machine's
# load hits all three alike; CPU time is the steadier figure on a shared
# machine. The runtime runs with its real clock and without a window, as a
# program runs for a user. A last row gives a trivial program's start-up.
# Every run is bound to one CPU (the last this process may use, or
# ZK_BENCH_CPU=N; ZK_BENCH_CPU=none leaves the runs free): a process that
# moves between cores loses its caches and its timing scatters.
# Usage: bench/run_compare.sh [ZIRKO] [RUNS]   (ZIRKO defaults to build/zirko)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
zirko=${1:-$top/build/zirko}
runs=${2:-5}

exec python3 - "$top" "$zirko" "$runs" <<'EOF'
import glob, os, resource, statistics, subprocess, sys, time

top, zirko, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
env = dict(os.environ, ZIRKO_HEADLESS="1")
env.pop("DISPLAY", None)
env.pop("WAYLAND_DISPLAY", None)
pin = os.environ.get("ZK_BENCH_CPU", "")
if pin != "none" and hasattr(os, "sched_setaffinity"):
    os.sched_setaffinity(0, {int(pin) if pin else max(os.sched_getaffinity(0))})
pinned = "bound to CPU %d" % min(os.sched_getaffinity(0)) if len(os.sched_getaffinity(0)) == 1 else "free"


def once(cmd):
    """Wall and CPU milliseconds of one run of cmd."""
    r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, env=env, check=True)
    t1 = time.perf_counter()
    r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (r1.ru_utime - r0.ru_utime) + (r1.ru_stime - r0.ru_stime)
    return (t1 - t0) * 1000, cpu * 1000


def measure(cmds):
    """Median wall and CPU times of each command, run interleaved."""
    times = [[] for _ in cmds]
    for _ in range(runs):
        for i, c in enumerate(cmds):
            times[i].append(once(c))
    return [(statistics.median(w for w, _ in t), statistics.median(c for _, c in t)) for t in times]


print(pinned + "; load average before: %.1f %.1f %.1f on %d cores; %d runs each, medians in ms"
      % (*os.getloadavg(), os.cpu_count(), runs))
head = "%-16s %16s %16s %16s %9s %9s"
print(head % ("benchmark", "zirko wall/cpu", "lua wall/cpu", "python wall/cpu", "cpu/lua", "cpu/py"))
rows = []
for zt in sorted(glob.glob(os.path.join(top, "bench", "*", "*.zt"))):
    base = zt[:-3]
    if not (os.path.exists(base + ".lua") and os.path.exists(base + ".py")):
        continue
    name = os.path.basename(os.path.dirname(zt)) + "/" + os.path.basename(base)
    rows.append((name, [[zirko, zt], ["lua5.4", base + ".lua"], ["python3", base + ".py"]]))
trivial = os.path.join(top, "bench", "startup", "trivial.zt")
if os.path.exists(trivial):
    rows.append(("start-up", [[zirko, trivial], ["lua5.4", "-e", ""], ["python3", "-c", ""]]))
for name, cmds in rows:
    (zw, zc), (lw, lc), (pw, pc) = measure(cmds)
    print("%-16s %7.1f /%7.1f %7.1f /%7.1f %7.1f /%7.1f %9.2f %9.2f"
          % (name, zw, zc, lw, lc, pw, pc, zc / max(lc, 0.1), zc / max(pc, 0.1)))
print("load average after: %.1f %.1f %.1f" % os.getloadavg())
EOF
