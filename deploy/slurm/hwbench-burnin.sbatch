#!/bin/bash
# A burn-in or benchmark of the hwbench suite on every node of a Slurm allocation: one task per
# node that has the whole node, its results in one shared folder.
#
#   sbatch --nodes=16 hwbench-burnin.sbatch
#   sbatch --nodes=16 --export=ALL,HWBENCH_COMMAND='flopgrind SSE2, RAM, KB 1048576, Mins 10, Auto --cpus=all' hwbench-burnin.sbatch
#   hwbench-submit --nodes=16          # the same, and the report once it has ended
#
# What runs and where its results go come from the environment, with the defaults below:
#   HWBENCH_COMMAND       the whole command; its program is found on PATH. It runs in batch mode
#                         (no display); give --cpus=all to wordgrind and flopgrind for one copy
#                         on every processor
#   HWBENCH_RESULTS       the shared results folder. Each node writes NODE-RUN.jsonl (the JSON
#                         lines), NODE-RUN.txt (the text log; NODE-RUN-cpuN.txt for each copy of
#                         --cpus) and NODE-RUN.out (what the program printed)
#   HWBENCH_WORKDIR       the node-local folder in which a private folder for the test files is
#                         made, the program's current folder (spinplot writes its files there);
#                         it is removed again however the run ends
#   HWBENCH_TEXTFILE_DIR  node_exporter's textfile folder: where it exists and can be written,
#                         hwbench-PROGRAM.prom there gets the run's metrics (--metrics)
#   HWBENCH_RUN           the run's name in the file names: the job id unless given; the JSON
#                         lines' run_id is NODE-RUN too (given to the program as HWBENCH_RUN_ID)
#   HWBENCH_NODE          outside Slurm, the node's name in the file names and its verdict (the
#                         Ansible role gives the inventory name); in a job, the Slurm node name
#
# The job's exit status is the highest of its nodes' (0 ok, 1 error, 2 usage, 3 test errors
# found), and 1 at least when a node ended without saying how. Each node says its outcome in
# one line of the job's output ("hwbench-burnin: NODE: ok ..." or "... FAILED ..."), and the
# job's Comment names the nodes that failed: `scontrol show job ID`, and
# `sacct -j ID -o JobID,State,ExitCode,Comment%60` where accounting keeps job comments
# (AccountingStoreFlags=job_comment).
#
# Without Slurm (bash hwbench-burnin.sbatch) the node step runs on this machine alone; the
# Ansible role runs it that way on each of its hosts.
#SBATCH --job-name=hwbench-burnin
#SBATCH --ntasks-per-node=1
#SBATCH --exclusive
#SBATCH --mem=0
#SBATCH --output=hwbench-burnin-%j.out

: "${HWBENCH_COMMAND:=wordgrind Auto, Kbytes 1048576, Seconds 60 --cpus=all}"
: "${HWBENCH_RESULTS:=${SLURM_SUBMIT_DIR:-$PWD}/hwbench-results}"
: "${HWBENCH_WORKDIR:=${TMPDIR:-/tmp}}"
: "${HWBENCH_TEXTFILE_DIR:=/var/lib/prometheus/node-exporter}"
: "${HWBENCH_RUN:=${SLURM_JOB_ID:-$(date -u +%Y%m%dT%H%M%SZ)}}"
export HWBENCH_COMMAND HWBENCH_RESULTS HWBENCH_WORKDIR HWBENCH_TEXTFILE_DIR HWBENCH_RUN

# The meaning of a program's exit status, as its --help gives them.
hwbench_status_meaning() {
  case $1 in
    0) echo "ok" ;;
    1) echo "error" ;;
    2) echo "usage" ;;
    3) echo "test errors found" ;;
    *) if [ "$1" -gt 128 ]; then echo "killed by signal $(($1 - 128))"; else echo "status $1"; fi ;;
  esac
}

# One node's run: the program in a private folder of HWBENCH_WORKDIR, its files in
# HWBENCH_RESULTS, one verdict line on standard output; returns the program's status.
hwbench_run_on_node() {
  local node=${SLURMD_NODENAME:-${HWBENCH_NODE:-$(hostname -s)}}
  local -a words options
  read -r -a words <<< "$HWBENCH_COMMAND"
  local program=${words[0]:-}
  verdict() { printf 'hwbench-burnin: %s: %s\n' "$node" "$*"; }

  if [ -z "$program" ] || ! command -v "$program" > /dev/null; then
    verdict "FAILED, status 1 (error): ${program:-no program} cannot start: not found on PATH"
    return 1
  fi
  local base="$HWBENCH_RESULTS/$node-$HWBENCH_RUN"
  if ! mkdir -p "$HWBENCH_RESULTS"; then
    verdict "FAILED, status 1 (error): cannot make the results folder $HWBENCH_RESULTS"
    return 1
  fi
  # Global, for the exit trap: whatever ends this shell, the folder of the test files goes too.
  if ! hwbench_work=$(mktemp -d "$HWBENCH_WORKDIR/hwbench-$HWBENCH_RUN.XXXXXX"); then
    verdict "FAILED, status 1 (error): cannot make a folder for the test files in $HWBENCH_WORKDIR"
    return 1
  fi
  trap 'rm -rf "$hwbench_work"' EXIT
  options=(--json="$base.jsonl" --log="$base.txt")
  if [ -d "$HWBENCH_TEXTFILE_DIR" ]; then
    if [ -w "$HWBENCH_TEXTFILE_DIR" ]; then
      options+=(--metrics="$HWBENCH_TEXTFILE_DIR/hwbench-$(basename "$program").prom")
    else
      echo "hwbench-burnin: $node: no metrics: $HWBENCH_TEXTFILE_DIR cannot be written" >&2
    fi
  fi

  # The program runs in the background so that a stop request reaching this shell (scancel,
  # Ctrl-C, a closed connection) is passed on at once; it then stops between its steps and
  # deletes its test files itself.
  local stopped="" status child=""
  trap 'stopped=SIGTERM; [ -z "$child" ] || kill -TERM "$child" 2> /dev/null' TERM
  trap 'stopped=SIGINT; [ -z "$child" ] || kill -TERM "$child" 2> /dev/null' INT
  trap 'stopped=SIGHUP; [ -z "$child" ] || kill -TERM "$child" 2> /dev/null' HUP
  (cd "$hwbench_work" &&
    exec env -u DISPLAY HWBENCH_RUN_ID="$node-$HWBENCH_RUN" "$program" "${words[@]:1}" "${options[@]}") \
    > "$base.out" 2>&1 < /dev/null &
  child=$!
  [ -z "$stopped" ] || kill -TERM "$child" 2> /dev/null
  wait "$child"
  status=$?
  # A trapped signal ends the wait early: wait again for the program's own end.
  while kill -0 "$child" 2> /dev/null; do
    wait "$child"
    status=$?
  done
  trap - TERM INT HUP

  if ! rm -rf "$hwbench_work"; then
    verdict "FAILED, status 1 (error): test files left in $hwbench_work"
    return 1
  fi
  trap - EXIT
  # The program's verdict (PASS, FAIL: 3 errors, STOPPED by ...), or else its first error
  # line, or its last line.
  local last
  last=$(grep -E '^(PASS|FAIL|STOPPED)' "$base.out" | tail -n 1)
  [ -n "$last" ] || last=$(grep -i -m 1 -E 'error|cannot' "$base.out")
  [ -n "$last" ] || last=$(grep -v '^[[:space:]]*$' "$base.out" | tail -n 1)
  last=$(tr -d '\r' <<< "$last" | cut -c 1-200)
  # A stopped run ends with status 0 and its summary's last line says so: it did not run to
  # its end, so it counts as failed here.
  if [ -n "$stopped" ] || [[ $last == STOPPED* ]]; then
    verdict "FAILED, status 1 (error): stopped${stopped:+ by $stopped} before its end: $last"
    return 1
  fi
  if [ "$status" -eq 0 ]; then
    verdict "ok: $last"
  else
    verdict "FAILED, status $status ($(hwbench_status_meaning "$status")): $last; the output is $base.out"
  fi
  return "$status"
}

# The batch step: one task per node of the allocation, each with the whole node, none stopped
# by another's failure; then the nodes that failed are named.
hwbench_run_job() {
  local status node
  if ! mkdir -p "$HWBENCH_RESULTS"; then
    echo "hwbench-burnin: cannot make the results folder $HWBENCH_RESULTS" >&2
    exit 1
  fi
  # Global, for the exit trap: the nodes' verdict lines, read back below.
  hwbench_said=$(mktemp) || exit 1
  trap 'rm -f "$hwbench_said"' EXIT
  echo "hwbench-burnin: job $SLURM_JOB_ID on $SLURM_JOB_NODELIST: $HWBENCH_COMMAND"
  # All the node's processors for the one task: no binding where the cluster binds tasks.
  local -a bind=(--cpu-bind=none)
  scontrol show config | grep -q '^TaskPlugin *= *task/none' && bind=()
  srun --ntasks-per-node=1 --whole "${bind[@]}" --kill-on-bad-exit=0 \
    bash -c "$(declare -f hwbench_status_meaning hwbench_run_on_node); hwbench_run_on_node" |
    tee "$hwbench_said"
  status=${PIPESTATUS[0]}

  local -a nodes failed=()
  mapfile -t nodes < <(scontrol show hostnames "$SLURM_JOB_NODELIST")
  for node in "${nodes[@]}"; do
    grep -q "^hwbench-burnin: $node: ok" "$hwbench_said" || failed+=("$node")
  done
  local comment
  if [ ${#failed[@]} -gt 0 ]; then
    local list
    list=$(scontrol show hostlist "$(IFS=,; echo "${failed[*]}")")
    comment="hwbench-burnin failed on ${#failed[@]} of ${#nodes[@]} nodes: $list"
    echo "$comment" >&2
    [ "$status" -ne 0 ] || status=1
  else
    comment="hwbench-burnin ok on all ${#nodes[@]} nodes"
    echo "$comment"
  fi
  scontrol update JobId="$SLURM_JOB_ID" Comment="$comment" ||
    echo "hwbench-burnin: the job's comment cannot be set" >&2
  exit "$status"
}

if [ -n "${SLURM_JOB_ID:-}" ]; then
  hwbench_run_job
fi
hwbench_run_on_node
