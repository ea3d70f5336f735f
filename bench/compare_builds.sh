#!/usr/bin/env bash
# Compares two builds of the runtime with each other and with Lua 5.4 on
# each benchmark program (bench/*/NAME.zt beside NAME.lua) and on the
# trivial program: every round runs BEFORE, AFTER and Lua one after the
# other, so that the machine's changes of speed hit all three alike. Prints
# the median CPU time (user + system, ms) of each over RUNS rounds, the
# ratios of those medians to Lua's, and the median and middle half (25th
# to 75th percentile) of the single rounds' AFTER/Lua ratios: a round's
# three runs see about the same machine, so its ratio is the steadier one.
# Every run is bound to one CPU (the last this process may use, or
# ZK_BENCH_CPU=N; ZK_BENCH_CPU=none leaves the runs free): a process that
# moves between cores loses its caches and its timing scatters.
# Usage: bench/compare_builds.sh BEFORE_ZIRKO AFTER_ZIRKO [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 BEFORE_ZIRKO AFTER_ZIRKO [RUNS]" >&2; exit 2; }
exec python3 - "$top" "$1" "$2" "${3:-15}" <<'PY'
import glob, os, resource, statistics, subprocess, sys

top, before, after, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
env = dict(os.environ, ZIRKO_HEADLESS="1")
env.pop("DISPLAY", None)
env.pop("WAYLAND_DISPLAY", None)
pin = os.environ.get("ZK_BENCH_CPU", "")
if pin != "none" and hasattr(os, "sched_setaffinity"):
    os.sched_setaffinity(0, {int(pin) if pin else max(os.sched_getaffinity(0))})
pinned = "bound to CPU %d" % min(os.sched_getaffinity(0)) if len(os.sched_getaffinity(0)) == 1 else "free"


def cpu(cmd):
    r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, stdout=subprocess.DEVNULL, env=env, check=True)
    r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    return ((r1.ru_utime - r0.ru_utime) + (r1.ru_stime - r0.ru_stime)) * 1000


rows = []
for zt in sorted(glob.glob(os.path.join(top, "bench", "*", "*.zt"))):
    lua = zt[:-3] + ".lua"
    if os.path.exists(lua):
        name = os.path.basename(os.path.dirname(zt)) + "/" + os.path.basename(zt)[:-3]
        rows.append((name, [before, zt], [after, zt], ["lua5.4", lua]))
trivial = os.path.join(top, "bench", "startup", "trivial.zt")
rows.append(("start-up", [before, trivial], [after, trivial], ["lua5.4", "-e", ""]))

print(pinned + "; load average before: %.1f %.1f %.1f on %d cores; %d rounds, medians of CPU ms"
      % (*os.getloadavg(), os.cpu_count(), runs))
print("%-16s %9s %9s %9s %8s %8s   %s" % ("benchmark", "before", "after", "lua", "bef/lua", "aft/lua",
                                          "aft/lua of single rounds: median (middle half)"))
for name, b, a, l in rows:
    t = [[], [], []]
    for _ in range(runs):
        for i, c in enumerate((b, a, l)):
            t[i].append(cpu(c))
    m = [statistics.median(x) for x in t]
    ratios = sorted(x / max(y, 0.01) for x, y in zip(t[1], t[2]))
    q = statistics.quantiles(ratios, n=4)
    print("%-16s %9.1f %9.1f %9.1f %8.2f %8.2f   %.2f (%.2f - %.2f)"
          % (name, m[0], m[1], m[2], m[0] / max(m[2], 0.01), m[1] / max(m[2], 0.01), statistics.median(ratios),
             q[0], q[2]))
print("load average after: %.1f %.1f %.1f" % os.getloadavg())
PY
