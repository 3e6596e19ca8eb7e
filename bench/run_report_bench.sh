#!/bin/bash
# Measures what the run report and the opt-in limits cost the runner's start-up, and checks the
# report's time and max-rss against GNU time (/usr/bin/time -v) on the same three programs.
#
# Usage: bench/run_report_bench.sh [path/to/Hourvane]   (default: build/runner/Hourvane)
# Environment: RUNS (default 200) for the start-up comparison, SAMPLES (5) per known program.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
runner=$(realpath "${1:-$here/../build/runner/Hourvane}")
runs=${RUNS:-200}
samples=${SAMPLES:-5}

for tool in hyperfine python3 gzip sort /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$runner" ] || { echo "no runner at $runner (build it first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "== start-up: Hourvane 10 /bin/true without and with HOURVANE_REPORT and the limits ($runs runs)"
# Every command goes through env, so each pays the same extra exec.
limits="HOURVANE_MEMORY=1048576 HOURVANE_OUTPUT=1048576"
hyperfine -N --warmup 20 --runs "$runs" --export-json startup.json \
    --command-name "plain" "env HOURVANE_REPORT= $runner 10 /bin/true" \
    --command-name "report" "env HOURVANE_REPORT=run.rep $runner 10 /bin/true" \
    --command-name "limits" "env $limits $runner 10 /bin/true" \
    --command-name "report and limits" "env HOURVANE_REPORT=run.rep $limits $runner 10 /bin/true"
python3 - startup.json <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
plain = results[0]["median"]
for result in results:
    print(f"{result['command']:<18} median {result['median'] * 1e3:.3f} ms  ratio to plain {result['median'] / plain:.3f}")
PY

# Three known programs, each a script, since the runner splits its tail at blanks: one that
# allocates and touches 200 MiB, one that compresses 64 MiB (CPU), and a pipeline of processes.
head -c $((64 << 20)) /dev/urandom > data.bin
seq 2000000 | sort -R > lines.txt
cat > memory.sh <<'EOF'
#!/bin/sh
exec python3 -c 'b = bytearray(200 << 20)
for i in range(0, len(b), 4096): b[i] = 1'
EOF
cat > compress.sh <<'EOF'
#!/bin/sh
exec gzip -6 -c data.bin > /dev/null
EOF
cat > pipeline.sh <<'EOF'
#!/bin/sh
sort -n lines.txt | gzip -1 | wc -c > /dev/null
EOF
chmod 755 memory.sh compress.sh pipeline.sh

echo
echo "== the report's time and max-rss against /usr/bin/time -v (median of $samples runs each)"
for program in memory.sh compress.sh pipeline.sh; do
    report_times=() report_rss=() gnu_times=() gnu_rss=()
    for _ in $(seq "$samples"); do
        HOURVANE_REPORT=run.rep "$runner" 60 "./$program"
        grep -qx 'status:OK' run.rep || { echo "$program did not run: $(cat run.rep)" >&2; exit 1; }
        report_times+=("$(sed -n 's/^time://p' run.rep)")
        report_rss+=("$(sed -n 's/^max-rss://p' run.rep)")
        /usr/bin/time -v "./$program" 2> gnu.txt
        gnu_times+=("$(python3 -c 'import re, sys
text = open("gnu.txt").read()
user = float(re.search(r"User time \(seconds\): ([0-9.]+)", text).group(1))
system = float(re.search(r"System time \(seconds\): ([0-9.]+)", text).group(1))
print(f"{user + system:.3f}")')")
        gnu_rss+=("$(sed -n 's/.*Maximum resident set size (kbytes): //p' gnu.txt)")
    done
    python3 - "$program" "${report_times[*]}" "${gnu_times[*]}" "${report_rss[*]}" "${gnu_rss[*]}" <<'PY'
import statistics, sys
name = sys.argv[1]
report_time, gnu_time, report_rss, gnu_rss = (statistics.median(float(v) for v in arg.split()) for arg in sys.argv[2:6])
print(f"{name:<12} time: report {report_time:.3f} s, GNU time {gnu_time:.3f} s, ratio {report_time / gnu_time:.3f};"
      f"  max-rss: report {report_rss:.0f} KiB, GNU time {gnu_rss:.0f} KiB, ratio {report_rss / gnu_rss:.3f}")
PY
done
