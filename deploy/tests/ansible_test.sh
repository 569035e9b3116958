#!/bin/bash
# shellcheck disable=SC2317  # functions called through check
# shellcheck source-path=SCRIPTDIR
# The playbook against this machine (ansible_connection=local, two inventory names for it)
# with the Debian package built from this tree: check mode, the install and its idempotence,
# a run with its fetched lines and report, a play in which one host's run fails while the
# other's finishes, a report that cannot be made, and an interrupted play.
here=$(dirname "$(readlink -f "$0")")
source "$here/fleet_lib.sh"

command -v ansible-playbook > /dev/null ||
  skip "ansible-playbook is not installed (tools/setup.sh installs ansible-core)"
for command in cpack dpkg-deb dpkg-query apt-get; do
  command -v "$command" > /dev/null || skip "$command is not installed"
done
[ "$(id -u)" -eq 0 ] || skip "needs root: the playbook installs the suite's package on this machine"

echo "== the package of this build tree (cpack -G DEB)"
package_dir="$fleet_tmp/package"
cpack -G DEB --config "$HWBENCH_BUILD/CPackConfig.cmake" -B "$package_dir" > "$fleet_tmp/cpack.log" 2>&1 ||
  { cat "$fleet_tmp/cpack.log"; fail "cpack -G DEB"; finish; }
deb=$(find "$package_dir" -maxdepth 1 -name '*.deb')
# shellcheck disable=SC2016  # the fields of dpkg-deb, not shell words
read -r package version <<< "$(dpkg-deb --show --showformat='${Package} ${Version}' "$deb")"
echo "$deb: $package $version"
installed_before=$(dpkg-query --show --showformat='${db:Status-Status}' "$package" 2> /dev/null)
# The machine is left as it was found: a package the test installed goes again.
[ "$installed_before" = installed ] ||
  fleet_cleanups+=("dpkg --purge '$package' > /dev/null || echo 'cannot remove $package'")
installed_version() {
  dpkg-query --show --showformat='${db:Status-Status} ${Version}' "$package" 2> /dev/null
}

results="$fleet_tmp/results"
work="$fleet_tmp/work"
textfile="$fleet_tmp/textfile"
mkdir -p "$work" "$textfile"
report_command="$HWBENCH_BUILD/bin/hwbench-report"
inventory="$fleet_tmp/hosts"
cat > "$inventory" << EOF
[hwbench]
node1
node2 hwbench_command="wordgrind Auto, Kbytes 999999999, Seconds 1"

[hwbench:vars]
ansible_connection=local
ansible_python_interpreter=/usr/bin/python3
hwbench_command="wordgrind Auto, Kbytes 64, Seconds 1 --cpus=all"
hwbench_package=$deb
hwbench_results=$results
hwbench_workdir=$work
hwbench_host_results=$fleet_tmp/host-results
hwbench_textfile_dir=$textfile
hwbench_report_command=$report_command
EOF
export ANSIBLE_NOCOLOR=1 ANSIBLE_LOCAL_TEMP="$fleet_tmp/ansible-local" \
  ANSIBLE_REMOTE_TEMP="$fleet_tmp/ansible-remote" ANSIBLE_HOME="$fleet_tmp/ansible-home"
log="$fleet_tmp/play.log"
play() {  # play ARGS...: the playbook's status in played, its output in $log, its recap shown
  ansible-playbook -i "$inventory" "$HWBENCH_SOURCE/deploy/ansible/hwbench.yml" "$@" > "$log" 2>&1
  played=$?
  sed -n '/^PLAY RECAP/,$p' "$log"
}
said() { grep -q -F -- "$1" "$log"; }
recap() {  # recap HOST FIELD VALUE: the play's recap gives HOST that value
  grep -E "^$1 +:" "$log" | grep -q -E "(^| )$2=$3( |$)"
}
no_test_files_left() { [ -z "$(find "$work" -mindepth 1 -print -quit)" ]; }
complete_lines() {  # complete_lines FILE: one complete wordgrind line per processor
  [ "$(json_outcomes "$1" | grep -c '^complete wordgrind$')" = "$(nproc)" ]
}
check_report() {  # check_report RUN: the report holds every host's run
  check "the report holds every host's run" report_holds_runs "$results/report-$1.html" \
    "$results/"*"-$1.jsonl"
}

echo "== check mode: what it would do, nothing done"
play --check --limit node1 -e hwbench_run=check
check "check mode succeeds" [ "$played" = 0 ]
if [ "$installed_before" != installed ]; then
  check "it would install the package" said "would install $package $version (installed: none)"
  check "and installs nothing" [ "$(installed_version | cut -d ' ' -f 1)" != installed ]
fi
check "it would run the command" said "would run wordgrind Auto, Kbytes 64, Seconds 1 --cpus=all (in a folder of $work)"
check "it would make the report" said "would make $results/report-check.html"
check "it changes nothing" recap node1 changed 0
check "it fetches nothing" [ ! -e "$results" ]
check "it leaves no test file" no_test_files_left

echo "== a run on one host: installed, run, fetched, reported"
play --limit node1 -e hwbench_run=one
check "the play succeeds" [ "$played" = 0 ]
check "the package is installed" [ "$(installed_version)" = "installed $version" ]
check "the host's verdict is said" said "hwbench-burnin: node1: ok: PASS on $(nproc) processors"
check "its JSON lines are fetched, one complete line per processor" complete_lines "$results/node1-one.jsonl"
check "its output is fetched" [ -s "$results/node1-one.out" ]
check "every line has the host's run_id" [ "$(json_run_ids "$results/node1-one.jsonl")" = node1-one ]
check "the metrics say it passed" \
  [ "$(metric_values "$textfile/hwbench-wordgrind.prom" hwbench_wordgrind_passed | sort -u)" = 1 ]
check_report one
check "no test file left" no_test_files_left

echo "== the install again: nothing changes"
play --limit node1 --tags hwbench_install
check "the play succeeds" [ "$played" = 0 ]
check "it changes nothing" recap node1 changed 0
check "it installs nothing" said "skipping: [node1]"

echo "== two hosts, one whose run fails"
play -e hwbench_run=two
check "the play fails" [ "$played" = 2 ]
check "the failing host is failed" recap node2 failed 1
check "the other is not" recap node1 failed 0
check "the failing host is named with its error" \
  said 'fatal: [node2]: FAILED! => {"changed": false, "msg": "hwbench-burnin: node2: FAILED, status 1 (error): ERROR WILL EXIT: Cannot allocate'
check "the other's lines are fetched in full" complete_lines "$results/node1-two.jsonl"
check "the failing host's error line is fetched" [ "$(json_outcomes "$results/node2-two.jsonl")" = "error wordgrind" ]
check_report two
check "no test file left" no_test_files_left

echo "== a report that cannot be made"
play --limit node1 -e hwbench_run=four -e hwbench_report_command=false \
  -e '{"hwbench_command": "lanex Auto, KB 16, msecs 100"}'
check "the play fails" [ "$played" = 2 ]
check "the controller's report is named as the failure" said 'fatal: [node1 -> localhost]: FAILED! => {"changed": false, "msg": "false failed'
check "the run's lines are fetched all the same" [ "$(json_outcomes "$results/node1-four.jsonl")" = "complete lanex" ]

echo "== a play interrupted while the host writes its test files"
# Ctrl-C at the controller's terminal: SIGINT to ansible-playbook and everything it started.
start_as_at_terminal ansible-playbook -i "$inventory" "$HWBENCH_SOURCE/deploy/ansible/hwbench.yml" \
  --limit node1 -e hwbench_run=three -e '{"hwbench_command": "spinplot F 4, M 256"}' > "$log" 2>&1 &
playbook=$!
test_files() { find "$work" -name 'Test*.tst' | grep -q .; }
playbook_ended() { ! kill -0 "$playbook" 2> /dev/null; }
# Whatever ran in the folder has ended: no process has its current folder there.
nothing_runs_in_work() {
  local cwd
  for cwd in /proc/[0-9]*/cwd; do
    [[ $(readlink "$cwd" 2> /dev/null) == "$work"* ]] && return 1
  done
  return 0
}
check "the host writes test files" wait_until 90 test_files
kill -INT -- "-$playbook"
check "ansible-playbook ends after Ctrl-C" wait_until 60 playbook_ended
wait "$playbook"
interrupted=$?
sed -n '/^PLAY RECAP/,$p' "$log"
check "the play is said to be interrupted" [ "$interrupted" != 0 ]
check "the program on the host ends" wait_until 60 nothing_runs_in_work
check "no test file left" no_test_files_left
check "the program said it stopped" grep -q '^STOPPED' "$fleet_tmp/host-results/node1-three.out"

finish
