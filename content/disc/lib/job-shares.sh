# Runs a stage's drawing jobs side by side, one share per core: the lines of
# the job file are dealt out (every n-th line to a share) and each share is
# run by one shell that has sourced the stage's drawing helpers, one job
# after another (a shell per job costs more than many of the jobs). Sourced
# by the stages' scripts.
#
#   run_job_shares STAGE JOBS DRAW   JOBS: one job a line, quoted for the
#                                    shell; DRAW: the helpers' script.
#                                    Fails, naming the job file, when a job
#                                    fails.
run_job_shares() { # STAGE JOBS DRAW
  local stage="$1" jobs="$2" draw="$3" shares share pid
  shares=$(nproc 2>/dev/null || echo 2)
  local pids=()
  for ((share = 0; share < shares; share++)); do
    awk -v n="$shares" -v i="$share" '(NR - 1) % n == i' "$jobs" |
      bash -c 'source "$0"; while IFS= read -r job; do eval "$job"; done' "$draw" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || { echo "$stage: drawing failed (see the messages above; jobs in $jobs)" >&2; return 1; }
  done
}
