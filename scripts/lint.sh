#!/usr/bin/env bash
# The four gates on the code, each failing on a single finding:
#   qml     qmllint on every QML module, as the build's <module>_qmllint
#           targets run it (settings in .qmllint.ini); the files that still
#           have warnings are listed with their count in
#           scripts/qmllint-known.txt, and none may have more
#   format  the project's C++ against .clang-format (scripts/format.sh --check)
#   tidy    clang-tidy over src/ with .clang-tidy, on the build's compile
#           database
#   coreturn  no "co_return" that moves out of what it names (see
#           gate_coreturn), over src/ and the test fakes
#
#   scripts/lint.sh                 all four
#   scripts/lint.sh qml tidy        only those named
#
# QV_LINT_BUILD is the build folder whose compile database and QML types are
# used (default build/default, configured with the default preset when it
# is missing); the client is built in it first, since qmllint reads the
# modules' generated type descriptions and clang-tidy the generated headers.
# QV_JOBS bounds the parallel jobs (default: every core). Each gate prints
# its CPU time. clang-tidy costs about 11 CPU seconds a run, nearly all of
# it in Qt's headers: source by source (the default build) that is some 80
# CPU minutes over src/; on a unity build (CI's test preset) a run is a
# batch of up to 16 sources, and the 59 batches take about 10 CPU minutes
# (5.5 minutes on two cores). QV_TIDY_SINCE=<git revision> limits it to the
# runs that hold a src/ source changed since that revision.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

build="${QV_LINT_BUILD:-build/default}"
jobs="${QV_JOBS:-$(nproc)}"
clang_tidy="${QV_CLANG_TIDY:-clang-tidy-16}"
clang_query="${QV_CLANG_QUERY:-clang-query-16}"
gates=("$@")
[ ${#gates[@]} -gt 0 ] || gates=(qml format tidy coreturn)

# clang-tidy 16 is the newest Debian 12 has; the coroutine checks need it.
need=()
command -v clang-format >/dev/null || need+=(clang-format)
command -v "$clang_tidy" >/dev/null || need+=(clang-tidy-16)
command -v "$clang_query" >/dev/null || need+=(clang-tools-16)
command -v jq >/dev/null || need+=(jq)
# The type descriptions of QtQml.Models (ListModel, ListElement, the item
# models' base): the client links the library, but qmllint reads the module.
[ -f /usr/lib/x86_64-linux-gnu/qt6/qml/QtQml/Models/qmldir ] || need+=(qml6-module-qtqml-models)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "lint: installing ${need[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi

prepare_build() {
  [ -f "$build/build.ninja" ] || cmake --preset default >/dev/null
  cmake --build "$build" -j "$jobs" --target quorvane
}

failed=()
TIMEFORMAT="lint: %0lU user + %0lS sys CPU, %0lR wall"

gate_qml() {
  local out="$build/lint/qml"
  rm -rf "$out"
  mkdir -p "$out"
  # The exact commands of the <module>_qmllint targets (their import paths
  # and resource maps), run here so that one module's warnings do not stop
  # the others and the count is one number.
  grep -E '^\s+COMMAND = .*/qmllint --bare' "$build/build.ninja" | grep -v -- '--json' |
    sed -E 's/^\s+COMMAND = //' >"$out/commands"
  local n=0
  while IFS= read -r cmd; do
    n=$((n + 1))
    printf '%s\n' "$cmd" >"$out/$n.cmd"
  done <"$out/commands"
  [ "$n" -gt 0 ] || { echo "lint: no qmllint targets in $build" >&2; return 1; }
  seq 1 "$n" | xargs -P "$jobs" -I{} sh -c "sh '$out/{}.cmd' >'$out/{}.log' 2>&1 || true"
  # Each file may keep the warnings the known list grants it and no more:
  # a file not on the list has none. A file that has fewer than its line
  # says fails too, so that the list only ever goes down
  # (QV_QML_KNOWN_UPDATE=1 rewrites it from this run).
  local known="$root/scripts/qmllint-known.txt"
  cat "$out"/*.log | grep '^Warning: ' | sed -E "s|^Warning: ([^:]+):.*|\1|; s|^$root/||" |
    sort | uniq -c | awk '{print $1, $2}' >"$out/counts"
  if [ "${QV_QML_KNOWN_UPDATE:-0}" = 1 ]; then
    { sed -n '/^#/p' "$known"; sort -k2 "$out/counts"; } >"$out/known" && mv "$out/known" "$known"
    echo "lint: qmllint: $known rewritten ($(awk '{s += $1} END {print s + 0}' "$out/counts") warnings)"
    return 0
  fi
  local verdicts
  verdicts=$(awk 'FNR == NR { if ($0 !~ /^#/ && NF == 2) allowed[$2] = $1; next }
                  { seen[$2] = 1; a = ($2 in allowed) ? allowed[$2] : 0
                    if ($1 > a) print "more", $2, $1, a; else if ($1 < a) print "fewer", $2, $1, a }
                  END { for (f in allowed) if (!(f in seen)) print "fewer", f, 0, allowed[f] }' \
    "$known" "$out/counts")
  local warnings
  warnings=$(awk '{s += $1} END {print s + 0}' "$out/counts")
  if [ -n "$verdicts" ]; then
    while read -r verdict file now allowed; do
      if [ "$verdict" = more ]; then
        grep -h -A2 "^Warning: $root/$file:" "$out"/*.log || true
        echo "lint: qmllint: $file has $now warnings, $allowed allowed" >&2
      else
        echo "lint: qmllint: $file has $now warnings, fewer than its $allowed: lower its line in $known" >&2
      fi
    done <<<"$verdicts"
    return 1
  fi
  echo "lint: qmllint: $n modules, $warnings warnings, none beyond $known"
}

gate_format() {
  scripts/format.sh --check
}

# The build's compile database as clang reads it, in $db: the build may use
# GCC; clang does not know -fcoroutines, and the compiler's own warnings are
# the build's gate, not this one's.
clang_db() {
  bdir="$(cd "$build" && pwd)"
  db="$bdir/tidy"
  mkdir -p "$db"
  jq 'map(.command |= (gsub(" -fcoroutines"; "") | gsub(" -Werror"; "") | gsub(" -Wno-subobject-linkage"; "")))' \
    "$build/compile_commands.json" >"$db/compile_commands.json"
}

# The runs over src/, one per line of $db/units. In a unity build each batch
# of sources is one run: Qt's headers are parsed and walked once per batch
# instead of once per source, which is most of a run's time. The sources of
# src/ that are in no batch are run alone.
src_units() {
  local units="$db/units" batched="$db/batched"
  jq -r '.[].file' "$db/compile_commands.json" |
    grep -E "^$bdir/src/.*/Unity/unity_[0-9]+_cxx\.cxx\$" >"$units" || true
  if [ -s "$units" ]; then
    xargs grep -ho "^#include \"$root/src/[^\"]*\"" <"$units" | sed -E 's/^#include "(.*)"$/\1/' | sort -u >"$batched"
  else
    : >"$batched"
  fi
  jq -r '.[].file' "$db/compile_commands.json" | grep -E "^$root/src/" | sort -u | comm -23 - "$batched" >>"$units" || true
}

gate_tidy() {
  local bdir db
  clang_db
  local log="$db/tidy.log"
  local units="$db/units"
  src_units
  if [ -n "${QV_TIDY_SINCE:-}" ]; then
    local changed
    changed=$(git diff --name-only "$QV_TIDY_SINCE" -- 'src/*.cpp' | sed "s|^|$root/|")
    [ -n "$changed" ] || { echo "lint: clang-tidy: no src/ source changed since $QV_TIDY_SINCE"; return 0; }
    local picked=() unit
    while IFS= read -r unit; do
      if [ "$unit" = "${unit%_cxx.cxx}" ]; then
        grep -qxF "$unit" <<<"$changed" && picked+=("$unit")
      else
        grep -qF -f <(sed 's/.*/"&"/' <<<"$changed") "$unit" && picked+=("$unit")
      fi
    done <"$units"
    [ ${#picked[@]} -gt 0 ] || { echo "lint: clang-tidy: no changed source is in $build"; return 0; }
    printf '%s\n' "${picked[@]}" >"$units"
  fi
  local files
  files="^($(sed -E 's/[.+]/\\&/g' "$units" | paste -sd '|' -))\$"
  echo "lint: clang-tidy: $(grep -c . "$units") runs"
  # The compiler's own warnings are not looked at (clang-diagnostic-* is
  # off), so they are not computed either (-w): a tenth of a run. A
  # precompiled header of Qt Core and the standard library was tried and
  # left out: clang refuses one made for other flags (the visibility of the
  # engine plugin, the include paths of the sources without QCoro), and
  # where it was taken no run was measurably faster.
  local rc=0
  "run-${clang_tidy}" -p "$db" -j "$jobs" -quiet -clang-tidy-binary "$(command -v "$clang_tidy")" \
    -extra-arg=-w -header-filter "^$root/src/" "$files" >"$log" 2>&1 || rc=$?
  # Only the project's code counts: a batch's own file is generated (and
  # includes sources, which bugprone-suspicious-include names there).
  local findings
  findings=$(grep -E "^$root/src/.*: (warning|error):" "$log" | sort -u || true)
  if [ -n "$findings" ] || [ "$rc" -ne 0 ]; then
    grep -E ': (warning|error|note):' "$log" | grep -v -E "^$bdir/.*/Unity/unity_[0-9]+_cxx\.cxx:[0-9:]+ (warning|note):" |
      awk '!seen[$0]++' || true
    echo "lint: clang-tidy: the whole output is in $log" >&2
    echo "lint: clang-tidy: $(printf '%s' "$findings" | grep -c . || true) findings (exit $rc)" >&2
    return 1
  fi
  echo "lint: clang-tidy: no finding in src/"
}

# QCoro's task promise takes "co_return x;" for a non-const lvalue x through
# a forwarding overload that moves from it: a member, a captured variable or
# what a pointer or iterator names is emptied by returning it. A local
# variable is moved anyway and is not found. This gate finds the others (of
# a type whose move is not a copy) over src/ and over the test fakes.
gate_coreturn() {
  local bdir db
  clang_db
  src_units
  local units="$db/units" log="$db/coreturn.log"
  # The test fakes are headers: one unit includes them all, with every
  # include path and definition of the build.
  local support="$db/support_headers.cpp" flags
  for h in "$root"/tests/support/*.h; do echo "#include \"$h\""; done >"$support"
  flags=$(jq -r '.[].command' "$db/compile_commands.json" | grep -oE -- '(-I|-D)[^ ]+|-isystem [^ ]+' | sort -u | tr '\n' ' ')
  local matcher='coreturnStmt(hasDescendant(cxxMemberCallExpr(callee(cxxMethodDecl(hasName("return_value"),hasParameter(0,parmVarDecl(hasType(lValueReferenceType(pointee(allOf(unless(isConstQualified()),unless(hasCanonicalType(builtinType())),unless(hasCanonicalType(enumType())))))))))))))'
  local rc=0
  {
    xargs -P "$jobs" -n 1 "$clang_query" -p "$db" -c 'set output diag' -c "match $matcher" <"$units" || rc=$?
    # shellcheck disable=SC2086
    "$clang_query" -c 'set output diag' -c "match $matcher" "$support" -- -std=c++20 -w $flags -I "$root/tests" || rc=$?
  } >"$log" 2>&1
  local findings
  findings=$(grep -E "^$root/(src|tests)/.*: note: \"root\" binds here" "$log" | sed 's/: note: "root" binds here//' | sort -u || true)
  if [ -n "$findings" ] || [ "$rc" -ne 0 ] || grep -qE "(fatal )?error:" "$log"; then
    printf '%s\n' "$findings" | sed '/^$/d; s/$/: co_return of a non-const lvalue moves from it; return a copy/'
    grep -E "(fatal )?error:" "$log" | head -20 || true
    echo "lint: coreturn: the whole output is in $log" >&2
    return 1
  fi
  echo "lint: coreturn: no co_return that empties what it names, in $(grep -c . "$units") runs and the test fakes"
}

case " ${gates[*]} " in *" qml "* | *" tidy "* | *" coreturn "*) prepare_build ;; esac

for gate in "${gates[@]}"; do
  case "$gate" in
    qml | format | tidy | coreturn) ;;
    *) echo "lint: unknown gate $gate (qml, format, tidy, coreturn)" >&2; exit 2 ;;
  esac
  echo "== lint: $gate"
  time { "gate_$gate" || failed+=("$gate"); }
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "lint: failed: ${failed[*]}" >&2
  exit 1
fi
echo "lint: all gates pass"
