#!/bin/bash
# shellcheck disable=SC2317  # functions called through check
# shellcheck source-path=SCRIPTDIR
# The Slurm batch script on a one-node cluster of this machine, submitted with hwbench-submit as
# a user would: a passing burn-in, one with a fault planted in the running program's memory, and
# one whose program cannot start; each with its job record, job output, results and report.
here=$(dirname "$(readlink -f "$0")")
source "$here/fleet_lib.sh"
source "$here/slurm_cluster.sh"
start_slurm_cluster

results="$fleet_tmp/results"
work="$fleet_tmp/work"
textfile="$fleet_tmp/textfile"
mkdir -p "$work" "$textfile"
export HWBENCH_RESULTS="$results" HWBENCH_WORKDIR="$work" HWBENCH_TEXTFILE_DIR="$textfile"
export PATH="$HWBENCH_BUILD/bin:$PATH"

# submit COMMAND: queues the burn-in and its report; sets burnin and report to their job ids.
submit() {
  local said
  said=$(cd "$fleet_tmp" && HWBENCH_COMMAND="$1" "$HWBENCH_SOURCE/deploy/slurm/hwbench-submit" \
    --chdir="$fleet_tmp") || { fail "hwbench-submit: $said"; return 1; }
  echo "$said"
  burnin=$(sed -n 's/^burn-in job \([0-9]*\),.*/\1/p' <<< "$said")
  report=$(sed -n 's/.*report job \([0-9]*\):.*/\1/p' <<< "$said")
}
# Both jobs of the last submit ended (the report runs after the burn-in, however it ended).
wait_for_jobs() {
  if ! wait_until 180 job_ended "$burnin" || ! wait_until 60 job_ended "$report"; then
    fail "jobs $burnin and $report end: $(scontrol show job "$burnin" "$report" 2>&1 | grep -E 'JobId|JobState')"
  fi
}
burnin_output() { cat "$fleet_tmp/hwbench-burnin-$burnin.out" 2> /dev/null; }
check_output() {  # check_output WHAT PATTERN: a line of the job's output starts with PATTERN
  if grep -q "^$2" <<< "$(burnin_output)"; then pass "$1"; else fail "$1: $(burnin_output)"; fi
}
no_test_files_left() { [ -z "$(find "$work" -mindepth 1 -print -quit)" ]; }

# The report job's page holds the run and names the machine.
check_report() {
  local page="$results/report-$burnin.html"
  check "the report job completes" [ "$(job_field "$report" JobState)" = COMPLETED ]
  check "the report holds the run" report_holds_runs "$page" "$results/$slurm_node-$burnin.jsonl"
  check "the report names the machine" grep -q "$(hostname)" "$page"
}

# The node's textfile folder gets the run's verdict.
check_metrics() {  # check_metrics PASSED(1|0)
  local prom="$textfile/hwbench-wordgrind.prom"
  check "the metrics say passed $1" [ "$(metric_values "$prom" hwbench_wordgrind_passed | sort -u)" = "$1" ]
  check "the metrics name the run" grep -q "^hwbench_run_info{.*run_id=\"$slurm_node-$burnin\"" "$prom"
  check "promtool reads the metrics" sh -c "promtool check metrics < '$prom'"
  rm -f "$prom"
}

echo "== a passing burn-in on every processor"
submit "wordgrind Auto, Kbytes 64, Seconds 1 --cpus=all" && wait_for_jobs
check "the burn-in job completed" [ "$(job_field "$burnin" JobState)" = COMPLETED ]
check "its exit code is 0" [ "$(job_field "$burnin" ExitCode)" = 0:0 ]
check "its comment says all nodes passed" [ "$(job_comment "$burnin")" = "hwbench-burnin ok on all 1 nodes" ]
check_output "its output has the node's verdict" "hwbench-burnin: $slurm_node: ok: PASS on $(nproc) processors"
json="$results/$slurm_node-$burnin.jsonl"
check "one JSON file for the node and job" [ "$(cd "$results" && ls -- *.jsonl)" = "$slurm_node-$burnin.jsonl" ]
check "one complete line per processor" [ "$(json_outcomes "$json" | grep -c '^complete wordgrind$')" = "$(nproc)" ]
check "every line has the node's run_id" [ "$(json_run_ids "$json")" = "$slurm_node-$burnin" ]
check "the text logs are beside it" [ -s "$results/$slurm_node-$burnin-cpu0.txt" ]
check "no test file left on the node" no_test_files_left
check_report
check_metrics 1

echo "== a fault planted in the running program's memory"
area="$fleet_tmp/area.txt"
export WORDGRIND_TEST_AREA_FILE="$area"
submit "wordgrind Auto, Kbytes 64, Seconds 1"
unset WORDGRIND_TEST_AREA_FILE
# A bit of a word in the middle of the area, flipped once the first read test runs, as a
# failing memory chip would: the compare at the end of that test finds it.
python3 - "$area" "$results/$slurm_node-$burnin.txt" << 'EOF' || fail "the fault is planted"
import os, sys, time
area_file, log = sys.argv[1:]
deadline = time.time() + 60
def wait_for(ready):
    while not ready():
        if time.time() > deadline:
            sys.exit("timed out")
        time.sleep(0.05)
def text(path):
    try:
        return open(path, errors="replace").read()
    except OSError:
        return ""
wait_for(lambda: text(area_file).endswith("\n"))
start, words = text(area_file).split()
def program():
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if (text(f"/proc/{pid}/comm").strip() == "wordgrind" and
                    f"WORDGRIND_TEST_AREA_FILE={area_file}\0" in text(f"/proc/{pid}/environ")):
                return pid
        except OSError:
            pass
pid = program()
wait_for(lambda: " Read\n" in text(log))
time.sleep(0.3)
address = int(start, 16) + (int(words) // 2 + 5) * 8
with open(f"/proc/{pid}/mem", "r+b", buffering=0) as memory:
    memory.seek(address)
    word = int.from_bytes(memory.read(8), "little")
    memory.seek(address)
    memory.write((word ^ (1 << 4)).to_bytes(8, "little"))
print(f"flipped bit 4 of the word at {address:#x} in wordgrind {pid}")
EOF
wait_for_jobs
check "the burn-in job failed" [ "$(job_field "$burnin" JobState)" = FAILED ]
check "its exit code is 3, test errors found" [ "$(job_field "$burnin" ExitCode)" = 3:0 ]
check "its comment names the node" [ "$(job_comment "$burnin")" = "hwbench-burnin failed on 1 of 1 nodes: $slurm_node" ]
check_output "its output names the node and the failure" \
  "hwbench-burnin: $slurm_node: FAILED, status 3 (test errors found): FAIL: "
check "the JSON line has the test errors" [ "$(json_outcomes "$results/$slurm_node-$burnin.jsonl")" = "test_errors wordgrind" ]
check "no test file left on the node" no_test_files_left
check_report
check_metrics 0

echo "== a program that cannot start"
submit "hwbench-no-such-program Auto" && wait_for_jobs
check "the burn-in job failed" [ "$(job_field "$burnin" JobState)" = FAILED ]
check "its exit code is 1" [ "$(job_field "$burnin" ExitCode)" = 1:0 ]
check "its comment names the node" [ "$(job_comment "$burnin")" = "hwbench-burnin failed on 1 of 1 nodes: $slurm_node" ]
check_output "its output says the program cannot start" \
  "hwbench-burnin: $slurm_node: FAILED, status 1 (error): hwbench-no-such-program cannot start"
check "the report job fails: no JSON lines" [ "$(job_field "$report" JobState)" = FAILED ]
check "and says so" grep -q "run $burnin left no JSON lines" "$fleet_tmp/hwbench-report-$report.out"
check "no test file left on the node" no_test_files_left

finish
