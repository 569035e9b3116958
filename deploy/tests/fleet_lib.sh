# shellcheck shell=bash
# Shared by the fleet tests (sourced): checks that count failures, skips with a reason, a
# private folder removed at the end, and waits with a deadline.
#   HWBENCH_SOURCE  the source tree, HWBENCH_BUILD the build tree (CTest sets both)

fleet_failures=0
fleet_name=$(basename "$0" .sh)
fleet_tmp=$(mktemp -d "${TMPDIR:-/tmp}/$fleet_name.XXXXXX") || exit 1
chmod 755 "$fleet_tmp"
fleet_cleanups=()
fleet_cleanup() {
  local i
  for ((i = ${#fleet_cleanups[@]} - 1; i >= 0; i--)); do eval "${fleet_cleanups[i]}"; done
  rm -rf "$fleet_tmp"
}
trap fleet_cleanup EXIT
trap 'exit 1' INT TERM HUP

# CTest reads status 77 as skipped.
skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  fleet_failures=$((fleet_failures + 1))
}
pass() { echo "ok: $*"; }
check() {  # check "what" command...: a failure names what was expected
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
finish() {
  if [ "$fleet_failures" -gt 0 ]; then
    echo "$fleet_name: $fleet_failures checks failed"
    exit 1
  fi
  echo "$fleet_name: all checks passed"
  exit 0
}

# wait_until SECONDS command...: true once the command succeeds, false at the deadline.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# A sanitized build is for the programs' memory; these tests drive scripts, Ansible and Slurm.
[ "${HWBENCH_SANITIZED:-}" != 1 ] ||
  skip "a sanitized build: the fleet tests run in the plain build, where the deploy scripts drive the programs as shipped"

# Started like a command typed at a terminal: its own process group, Ctrl-C (SIGINT) not
# ignored even when this script runs in the background, as CTest runs it.
# Started in the background (&), its pid is the process group's.
start_as_at_terminal() {
  exec python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' "$@"
}

# The JSON lines of FILE, one summary per line: "outcome program".
json_outcomes() {
  python3 -c 'import json, sys
for line in open(sys.argv[1]):
    record = json.loads(line)
    print(record.get("outcome"), record.get("program"))' "$1"
}

# The distinct run_ids of the JSON lines of FILE, one a line.
json_run_ids() {
  python3 -c 'import json, sys
print("\n".join(sorted({json.loads(line).get("run_id") or "" for line in open(sys.argv[1])})))' "$1"
}

# Whether REPORT holds every run of the JSON lines in FILE...: each run_id is on the page.
report_holds_runs() {  # report_holds_runs REPORT FILE...
  python3 -c 'import json, sys
page = open(sys.argv[1], errors="replace").read()
runs = {json.loads(line)["run_id"] for name in sys.argv[2:] for line in open(name)}
sys.exit(0 if runs and all(run in page for run in runs) else 1)' "$@"
}

# The values of a metric's samples in a Prometheus text file, one a line, whatever their labels.
metric_values() {  # metric_values FILE NAME
  awk -v name="$2" '$1 == name || index($1, name "{") == 1 { print $NF }' "$1" 2> /dev/null
}
