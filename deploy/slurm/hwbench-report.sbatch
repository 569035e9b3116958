#!/bin/bash
# The report of one burn-in run: hwbench-report over the JSON lines its nodes wrote to the
# results folder, into HWBENCH_RESULTS/report-RUN.html. hwbench-submit queues it behind the
# burn-in job with --dependency=afterany, so it runs however the burn-in ended; by hand:
#
#   sbatch --dependency=afterany:JOBID --export=ALL,HWBENCH_RUN=JOBID hwbench-report.sbatch
#
#   HWBENCH_RUN      the run to report (the burn-in's job id, or the HWBENCH_RUN it was given)
#   HWBENCH_RESULTS  the shared results folder the burn-in wrote to
# Its exit status is hwbench-report's (0 the page is written), 1 when the run left no JSON lines.
#SBATCH --job-name=hwbench-report
#SBATCH --ntasks=1
#SBATCH --output=hwbench-report-%j.out

: "${HWBENCH_RESULTS:=${SLURM_SUBMIT_DIR:-$PWD}/hwbench-results}"
if [ -z "${HWBENCH_RUN:-}" ]; then
  echo "hwbench-report: HWBENCH_RUN names no run to report" >&2
  exit 2
fi
shopt -s nullglob
files=("$HWBENCH_RESULTS"/*-"$HWBENCH_RUN".jsonl)
if [ ${#files[@]} -eq 0 ]; then
  echo "hwbench-report: run $HWBENCH_RUN left no JSON lines in $HWBENCH_RESULTS" >&2
  exit 1
fi
report="$HWBENCH_RESULTS/report-$HWBENCH_RUN.html"
hwbench-report "${files[@]}" -o "$report"
status=$?
[ "$status" -ne 0 ] || echo "hwbench-report: ${#files[@]} nodes of run $HWBENCH_RUN in $report"
exit "$status"
