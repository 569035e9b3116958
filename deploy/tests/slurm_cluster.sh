# shellcheck shell=bash
# A one-node Slurm cluster on this machine (sourced after fleet_lib.sh): munged, slurmctld and
# slurmd as root with a configuration generated in the test's folder, on free ports, stopped
# by the test's clean-up. Skips with its reason where they cannot run.

slurm_dir="$fleet_tmp/slurm"

for command in munged slurmctld slurmd sbatch scontrol sinfo; do
  command -v "$command" > /dev/null ||
    skip "$command is not installed (tools/setup.sh installs slurm-wlm and munge)"
done
[ "$(id -u)" -eq 0 ] || skip "needs root: munged, slurmctld and slurmd run as root here (SlurmUser=root)"

# A port nothing listens on, away from the usual 6817-6819 of a real cluster.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    ss -Htln "sport = :$port" 2> /dev/null | grep -q . || { echo "$port"; return; }
  done
}

# The pid in FILE ended, waited for up to 20 s.
stop_daemon() {
  local pid
  pid=$(cat "$1" 2> /dev/null) || return 0
  kill -TERM "$pid" 2> /dev/null || return 0
  wait_until 20 sh -c "! kill -0 $pid 2> /dev/null" || kill -KILL "$pid" 2> /dev/null
}

start_slurm_cluster() {
  mkdir -p "$slurm_dir"/{key,socket,state,spool} || exit 1
  # munged wants its key private and its socket's folder open to all.
  chmod 700 "$slurm_dir/key"
  chmod 755 "$slurm_dir" "$slurm_dir/socket"
  head -c 1024 /dev/urandom > "$slurm_dir/key/munge.key" && chmod 400 "$slurm_dir/key/munge.key"
  fleet_cleanups+=("stop_daemon '$slurm_dir/munged.pid'")
  munged --key-file="$slurm_dir/key/munge.key" --socket="$slurm_dir/socket/munge" \
    --pid-file="$slurm_dir/munged.pid" --log-file="$slurm_dir/munged.log" \
    --seed-file="$slurm_dir/key/seed" ||
    skip "munged cannot start: $(tail -n 3 "$slurm_dir/munged.log" 2> /dev/null)"

  local node
  node=$(slurmd -C | head -n 1)
  [[ $node == NodeName=* ]] || skip "slurmd -C does not describe this machine: $node"
  slurm_node=${node#NodeName=}
  slurm_node=${slurm_node%% *}
  cat > "$slurm_dir/slurm.conf" << EOF
ClusterName=hwbenchtest
SlurmctldHost=$slurm_node(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$slurm_dir/socket/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$slurm_dir/state
SlurmdSpoolDir=$slurm_dir/spool
SlurmctldPidFile=$slurm_dir/slurmctld.pid
SlurmdPidFile=$slurm_dir/slurmd.pid
SlurmctldLogFile=$slurm_dir/slurmctld.log
SlurmdLogFile=$slurm_dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
ReturnToService=2
$node NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=burnin Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF="$slurm_dir/slurm.conf"
  fleet_cleanups+=("stop_daemon '$slurm_dir/slurmctld.pid'" "stop_daemon '$slurm_dir/slurmd.pid'")
  slurmctld -i || skip "slurmctld cannot start: $(tail -n 3 "$slurm_dir/slurmctld.log" 2> /dev/null)"
  slurmd || skip "slurmd cannot start: $(tail -n 3 "$slurm_dir/slurmd.log" 2> /dev/null)"
  # Jobs of a test that ended early are cancelled before the daemons stop.
  fleet_cleanups+=("scancel --quiet --partition=burnin; wait_until 30 no_jobs")
  wait_until 60 sh -c "sinfo -h -N -o %t 2> /dev/null | grep -qx idle" ||
    skip "the node does not come up: $(sinfo -N 2>&1 | tail -n 1); $(tail -n 3 "$slurm_dir/slurmd.log")"
  echo "a one-node cluster: $slurm_node, $(grep -o 'CPUs=[0-9]*' <<< "$node"), in $slurm_dir"
}

no_jobs() { [ -z "$(squeue -h -o %i 2> /dev/null)" ]; }

# A field of the job's record ("JobState", "ExitCode", "Comment", "NodeList").
job_field() {
  scontrol show job "$1" -o 2> /dev/null | tr ' ' '\n' | sed -n "s/^$2=//p" | head -n 1
}
job_comment() {  # a line of its own in the record, spaces and all
  scontrol show job "$1" 2> /dev/null | sed -n 's/^ *Comment=\(.*[^ ]\) *$/\1/p' | head -n 1
}
job_ended() {
  case $(job_field "$1" JobState) in
    COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | OUT_OF_MEMORY | BOOT_FAIL | DEADLINE) return 0 ;;
  esac
  return 1
}
