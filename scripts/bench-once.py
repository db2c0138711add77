#!/usr/bin/env python3
"""Runs every benchmark of a build once at its smallest size, so that a benchmark that crashes
or fails fails the run. Figures are not checked: one iteration of the smallest size says
nothing about speed.

    scripts/bench-once.py BUILD_DIR [--jobs N] [--only NAME_PART]

For each bench executable, the registered benchmarks are grouped by family (the name before
the first slash); of each family, the entry with the smallest arguments runs, one iteration
unless the benchmark fixes its own count. The executables run side by side,
each in a temporary folder of its own (their generated documents go there and are removed).
Exits non-zero when any executable exits non-zero, is killed, or reports an error.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import time

# Name parts Google Benchmark appends that are not arguments.
RUN_OPTION = re.compile(r"^(iterations|repeats|min_time|min_warmup_time|threads|real_time|process_time|"
                        r"manual_time)(:.*)?$")
ERE_SPECIAL = re.compile(r"([.\[\]()*+?{}|^$\\])")
# A bench that hangs is a failure too; in a release build none at its smallest size comes near this.
TIMEOUT_SECONDS = 180


def arguments_of(name):
    """The numeric arguments of a benchmark name (named or not), in order."""
    values = []
    for part in name.split("/")[1:]:
        if RUN_OPTION.match(part):
            continue
        try:
            values.append(int(part.rsplit(":", 1)[-1]))
        except ValueError:
            continue
    return tuple(values)


def smallest_of_each_family(names):
    """One entry per family: the one whose largest argument (its size, as a rule) is the
    smallest, then the first of those in argument order."""
    families = {}
    for name in names:
        families.setdefault(name.split("/", 1)[0], []).append(name)
    chosen = []
    for members in families.values():
        def size(name):
            values = arguments_of(name)
            return (max(values) if values else 0, values)
        chosen.append(min(members, key=size))
    return chosen


def run_environment(scratch):
    environment = dict(os.environ)
    environment.setdefault("QT_QPA_PLATFORM", "offscreen")
    environment["TMPDIR"] = scratch
    environment["HOME"] = scratch
    environment["XDG_CONFIG_HOME"] = os.path.join(scratch, "config")
    environment["XDG_DATA_HOME"] = os.path.join(scratch, "data")
    environment["XDG_CACHE_HOME"] = os.path.join(scratch, "cache")
    # Chromium refuses to start its sandbox as root (CI runs as root), as the web tests know.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        environment.setdefault("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox")
    return environment


def run_bench(executable):
    """(name, ok, seconds, output) for one executable."""
    name = os.path.basename(executable)
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix=f"{name}-") as scratch:
        environment = run_environment(scratch)
        try:
            listed = subprocess.run([executable, "--benchmark_list_tests=true"], capture_output=True, text=True,
                                    env=environment, cwd=scratch, timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            return name, False, time.monotonic() - started, "listing the benchmarks timed out"
        if listed.returncode != 0:
            return name, False, time.monotonic() - started, listed.stdout + listed.stderr
        chosen = smallest_of_each_family([line.strip() for line in listed.stdout.splitlines() if line.strip()])
        if not chosen:
            return name, True, time.monotonic() - started, "no benchmarks"
        pattern = "^(" + "|".join(ERE_SPECIAL.sub(r"\\\1", entry) for entry in chosen) + ")$"
        command = [executable, f"--benchmark_filter={pattern}", "--benchmark_min_time=0",
                   "--benchmark_repetitions=1", "--benchmark_format=console", "--benchmark_color=false"]
        try:
            result = subprocess.run(command, capture_output=True, text=True, env=environment, cwd=scratch,
                                    timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired as timeout:
            return name, False, time.monotonic() - started, f"timed out\n{timeout.stdout or ''}{timeout.stderr or ''}"
        output = result.stdout + result.stderr
        # A benchmark that skips itself with an error does not change the exit status.
        errored = re.search(r"ERROR OCCURRED", output) is not None
        return name, result.returncode == 0 and not errored, time.monotonic() - started, output


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--only", default="", help="run only the executables whose name holds this text")
    arguments = parser.parse_args()
    bench_dir = os.path.join(os.path.abspath(arguments.build), "bench")
    executables = sorted(os.path.join(bench_dir, entry) for entry in os.listdir(bench_dir)
                         if entry.endswith("Bench") and arguments.only in entry
                         and os.access(os.path.join(bench_dir, entry), os.X_OK))
    if not executables:
        print(f"no bench executables in {bench_dir}", file=sys.stderr)
        return 1
    started = time.monotonic()
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=arguments.jobs) as pool:
        for name, ok, seconds, output in pool.map(run_bench, executables):
            print(f"{'ok  ' if ok else 'FAIL'} {name} ({seconds:.1f} s)", flush=True)
            if not ok:
                failures.append(name)
                print(output[-6000:], flush=True)
    print(f"{len(executables) - len(failures)}/{len(executables)} benches ran once in "
          f"{time.monotonic() - started:.1f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
