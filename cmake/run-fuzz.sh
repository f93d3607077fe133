#!/bin/sh
# Runs one libFuzzer target, as a test or for a long search.
#   run-fuzz.sh replay TARGET WORKDIR SEEDS
#     Each kept seed once, and the empty input, as the seed replay of the
#     other builds does.
#   run-fuzz.sh fixed TARGET WORKDIR SEEDS RUNS
#     The test: a fresh corpus of the kept seeds, seed number 1 and RUNS
#     runs, so that one commit gives one result on every run and machine.
#   run-fuzz.sh free TARGET WORKDIR SEEDS
#     The long search: a new seed number each time, for CORVIDA_FUZZ_SECONDS
#     seconds (300 by default), growing WORKDIR/corpus from run to run; what
#     fails is written to WORKDIR/findings/. A finding is kept by copying it
#     into SEEDS: the seed replay of the main build and this test then hold it.
set -eu
mode=$1 target=$2 work=$3 seeds=$4
mkdir -p "$work"
case "$mode" in
  replay)
    # Given files, not folders, libFuzzer runs each once and stops.
    empty=$(mktemp "$work/empty.XXXXXX")
    trap 'rm -f "$empty"' EXIT
    set -- "$empty"
    if [ -d "$seeds" ]; then
      for f in $(find "$seeds" -type f | LC_ALL=C sort); do set -- "$@" "$f"; done
    fi
    status=0
    "$target" "$@" || status=$?
    exit "$status"
    ;;
  fixed)
    # A corpus of this run's own: a second run of the target at the same
    # time (another build's test, a developer's) cannot add to it.
    rm -rf "$work/fixed-corpus"
    corpus=$(mktemp -d "$work/fixed-corpus.XXXXXX")
    trap 'rm -rf "$corpus"' EXIT
    # Copied one by one in name order: libFuzzer orders its corpus by size,
    # and seeds of one size keep the order the folder lists them in.
    if [ -d "$seeds" ]; then
      find "$seeds" -type f | LC_ALL=C sort | while IFS= read -r f; do
        cp "$f" "$corpus/$(printf '%s' "${f#"$seeds"/}" | tr / _)"
      done
    fi
    # The same addresses on every run (no address-space randomisation), and
    # the same process id (a process namespace of its own, where it can be
    # made): code that orders by address or names a file after its process
    # then takes the same branches on every run.
    same=""
    if setarch "$(uname -m)" -R true 2>/dev/null; then same="setarch $(uname -m) -R"; fi
    for namespace in "unshare --pid --fork --kill-child" \
      "unshare --user --map-root-user --pid --fork --kill-child"; do
      if $namespace true 2>/dev/null; then same="$namespace $same"; break; fi
    done
    # Without the values the code compares as a source of mutations: some of
    # them (an address, a time) differ from run to run and would lead each
    # run elsewhere. The free search keeps them.
    status=0
    $same "$target" -seed=1 -runs="$5" -use_cmp=0 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/" "$corpus" || status=$?
    exit "$status"
    ;;
  free)
    mkdir -p "$work/corpus" "$work/findings"
    set -- "$work/corpus"
    [ -d "$seeds" ] && set -- "$@" "$seeds"
    exec "$target" -seed=0 -max_total_time="${CORVIDA_FUZZ_SECONDS:-300}" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/findings/" "$@"
    ;;
  *)
    echo "usage: run-fuzz.sh replay|fixed|free TARGET WORKDIR SEEDS [RUNS]" >&2
    exit 2
    ;;
esac
