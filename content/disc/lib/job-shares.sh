# Runs a stage's drawing jobs side by side, one share per core: the lines of
# the job file are dealt out (every n-th line to a share) and each share is
# run by one shell that has sourced the stage's drawing helpers, one job
# after another (a shell per job costs more than many of the jobs). Sourced
# by the stages' scripts.
#
#   run_job_shares STAGE JOBS DRAW [FINISH]
#                                    JOBS: one job a line, quoted for the
#                                    shell; DRAW: the helpers' script;
#                                    FINISH: a command each share runs after
#                                    its jobs (as im_batch_run, when the jobs
#                                    only queue their pictures). Fails,
#                                    naming the job file, when a job fails.
#
# The jobs of one line run in order in one share: a job may read what an
# earlier step of the same line wrote, never what another line writes.
run_job_shares() { # STAGE JOBS DRAW [FINISH]
  local stage="$1" jobs="$2" draw="$3" finish="${4:-}" shares share pid
  shares=$(nproc 2>/dev/null || echo 2)
  local pids=()
  for ((share = 0; share < shares; share++)); do
    awk -v n="$shares" -v i="$share" '(NR - 1) % n == i' "$jobs" |
      bash -c 'source "$0"; while IFS= read -r job; do eval "$job"; done; eval "$1"' "$draw" "$finish" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || { echo "$stage: drawing failed (see the messages above; jobs in $jobs)" >&2; return 1; }
  done
}
