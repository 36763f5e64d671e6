#!/usr/bin/env bash
# fuzz.sh [TARGET|all] [SECONDS]: builds the fuzz targets of fuzz/ with clang into build-fuzz/ and runs
# TARGET (default: every target) for SECONDS each (default 30). SECONDS 0 runs each target once over its
# seed corpus and stops, as ./test.sh does. Inputs that reach new code are kept in build-fuzz/corpus/,
# inputs that fail in build-fuzz/artifacts/; each run's output is in build-fuzz/logs/.
set -euo pipefail
cd "$(dirname "$0")"
target=${1:-all}
seconds=${2:-30}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz.sh [TARGET|all] [SECONDS]" >&2
  exit 2
fi
if [[ $target == all ]]; then
  targets=()
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
elif [[ -d fuzz/corpus/$target ]]; then
  targets=("$target")
else
  echo "fuzz.sh: no fuzz target '$target' (one of: $(ls fuzz/corpus | tr '\n' ' '))" >&2
  exit 2
fi

scripts/setup.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBIT_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz --target "${targets[@]/#/fuzz-}"

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
mkdir -p build-fuzz/logs
failed=()
for t in "${targets[@]}"; do
  program=build-fuzz/bin/fuzz-$t
  log=build-fuzz/logs/$t.log
  if ((seconds == 0)); then
    # Each seed once, no mutation: a regression run over the corpus in the tree.
    if "$program" fuzz/corpus/"$t"/* >"$log" 2>&1; then
      echo "fuzz $t: $(ls fuzz/corpus/"$t" | wc -l) seeds pass"
    else
      echo "fuzz $t: FAILED on a seed (see $log)"
      tail -n 30 "$log"
      failed+=("$t")
    fi
    continue
  fi
  mkdir -p build-fuzz/corpus/"$t" build-fuzz/artifacts/"$t"
  if "$program" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix=build-fuzz/artifacts/"$t"/ build-fuzz/corpus/"$t" fuzz/corpus/"$t" >"$log" 2>&1; then
    echo "fuzz $t: ${seconds} s, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs," \
      "$(ls build-fuzz/corpus/"$t" | wc -l) inputs in the corpus, no fault"
  else
    echo "fuzz $t: FAULT (input in build-fuzz/artifacts/$t/, output in $log)"
    grep -m1 -A12 '^==[0-9]*==ERROR\|runtime error\|deadly signal\|timeout' "$log" || tail -n 30 "$log"
    failed+=("$t")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: faults in ${failed[*]}" >&2
  exit 1
fi
