#!/usr/bin/env bash
# The Debian package and the pages as a user meets them. One check per call:
#   package_test.sh build    BUILD DEB_DIR         make the package from the build tree
#   package_test.sh lintian  DEB_DIR               lintian: no error, no warning
#   package_test.sh hardening DEB_DIR              hardening-check on every installed binary
#   package_test.sh contents DEB_DIR CMD...        pages, copyright, changelog, completions
#   package_test.sh version  DEB_DIR BIN CMD...    the package's version is every --version's
#                                                  and every page's
#   package_test.sh install  DEB_DIR               dpkg -i, then dpkg -r leaves nothing behind
#   package_test.sh pages    MAN_DIR               man --warnings quiet, every section there
#   package_test.sh options  BIN CMD=PAGE...       every long option of --help in its page,
#                                                  and the same exit statuses in both
#   package_test.sh completion DIR BIN CMD...      bash completes the options of each --help
# Exit 77 is a skip, with the reason on standard error.
set -uo pipefail
check=$1
shift
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
skip() { echo "SKIPPED: $*" >&2; exit 77; }
need() { command -v "$1" > /dev/null || skip "$1 is not installed ($2; tools/setup.sh installs it)"; }
the_deb() {
  local debs=("$1"/*.deb)
  [ -f "${debs[0]}" ] || { echo "no package in $1: the package.build test makes it" >&2; exit 1; }
  echo "${debs[0]}"
}
# A program's --help as a user without a display gets it.
help_of() { env -u DISPLAY QT_QPA_PLATFORM=offscreen "$1" --help 2> /dev/null; }
long_options() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u; }
# The statuses a text names: "N a/an ..." after "Exit status:", or the page's EXIT STATUS items.
help_statuses() { sed -n '/^Exit status:/,$p' | grep -oE '(^|[:;,] +|^ +)[0-9] ' | grep -oE '[0-9]' | sort -u; }
page_statuses() { sed -n '/^EXIT STATUS/,/^[A-Z]/p' | grep -oE '^ {7}[0-9]( |$)' | grep -oE '[0-9]' | sort -u; }

case $check in
build)
  build=$1 out=$2
  rm -rf "$out" && mkdir -p "$out"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" > "$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; exit 1; }
  rm -rf "$out/_CPack_Packages"
  ls "$out"/*.deb
  ;;
lintian)
  need lintian "Debian's package checker"
  deb=$(the_deb "$1")
  # Root may run lintian here: the package is only unpacked into a temporary folder.
  lintian --allow-root --fail-on error,warning --display-info --info "$deb" ||
    fail "lintian has errors or warnings for $deb"
  ;;
hardening)
  need hardening-check "package devscripts"
  deb=$(the_deb "$1")
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  dpkg-deb -x "$deb" "$tree"
  count=0
  for binary in "$tree"/usr/bin/*; do
    count=$((count + 1))
    # An "unknown" result (nothing to fortify, no frame large enough for stack-clash probes)
    # passes; hardening-check says so itself. Its control-flow check wants the IBT and SHSTK
    # property note, which the linker writes only when every input has it, and Debian 12's
    # own start files (Scrt1.o, crti.o) have none, so no binary of the distribution passes it
    # (/usr/bin/ls neither): the -fcf-protection code itself, endbr64 at the entry of the
    # functions, is looked for instead.
    hardening-check --nocfprotection "$binary" || fail "hardening-check: $(basename "$binary")"
    [ "$(objdump -d "$binary" | grep -c endbr64)" -gt 0 ] || fail "$(basename "$binary") has no endbr64: built without -fcf-protection"
  done
  [ "$count" -gt 0 ] || fail "no binary in usr/bin"
  ;;
contents)
  deb=$(the_deb "$1")
  shift
  list=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
  want=(/usr/share/doc/hwbench-suite/copyright /usr/share/doc/hwbench-suite/changelog.gz
        /usr/share/man/man7/hwbench.7.gz)
  for command in "$@"; do
    want+=("/usr/bin/$command" "/usr/share/man/man1/$command.1.gz"
           "/usr/share/bash-completion/completions/$command")
  done
  for path in "${want[@]}"; do
    grep -qxF "$path" <<< "$list" || fail "the package lacks $path"
  done
  # A completion offers what the command's --help names (spot check on one option).
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  dpkg-deb -x "$deb" "$tree"
  for command in "$@"; do
    grep -q -- "--help" "$tree/usr/share/bash-completion/completions/$command" ||
      fail "the completion of $command has no --help"
    bash -n "$tree/usr/share/bash-completion/completions/$command" ||
      fail "the completion of $command is no bash"
  done
  gzip -dc "$tree/usr/share/doc/hwbench-suite/changelog.gz" | head -1 | grep -q '^hwbench-suite (' ||
    fail "the changelog does not start with the package's entry"
  ;;
version)
  deb=$(the_deb "$1") bin=$2
  shift 2
  version=$(dpkg-deb -f "$deb" Version)
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  dpkg-deb -x "$deb" "$tree"
  for page in "$tree"/usr/share/man/man*/*.gz; do
    gzip -dc "$page" | grep -q "^\.TH .*\"hwbench-suite $version\"" ||
      fail "$(basename "$page") does not name hwbench-suite $version in its title line"
  done
  for command in "$@"; do
    last=$(env -u DISPLAY QT_QPA_PLATFORM=offscreen "$bin/$command" --version | tail -1)
    [ "$last" = "hwbench-suite $version" ] ||
      fail "$command --version ends with '$last', the package is $version"
  done
  ;;
install)
  [ "$(id -u)" -eq 0 ] || skip "dpkg -i needs root"
  need dpkg "Debian's package manager"
  deb=$(the_deb "$1")
  name=$(dpkg-deb -f "$deb" Package)
  if dpkg-query -W -f='${Status}' "$name" 2> /dev/null | grep -q 'ok installed'; then
    skip "$name is installed on this machine already; the test would remove it"
  fi
  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|')
  dpkg -i "$deb" || { fail "dpkg -i $deb"; exit 1; }
  for path in $files; do [ -e "$path" ] || [ -L "$path" ] || fail "installed, yet $path is missing"; done
  env -u DISPLAY QT_QPA_PLATFORM=offscreen lanex --version > /dev/null || fail "the installed lanex does not run"
  dpkg -r "$name" || fail "dpkg -r $name"
  for path in $files; do [ -e "$path" ] || [ -L "$path" ] && fail "removed, yet $path is left"; done
  state=$(dpkg-query -W -f='${Status}' "$name" 2> /dev/null)
  case $state in "" | *not-installed) ;; *) fail "after dpkg -r the package is '$state'" ;; esac
  ;;
pages)
  need man "man-db"
  count=0
  for page in "$1"/*.[17]; do
    count=$((count + 1))
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
    text=$(MANWIDTH=80 man -l "$page" 2> /dev/null | col -b)
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES ENVIRONMENT EXAMPLES "SEE ALSO"; do
      [ "$(basename "$page")" = hwbench.7 ] && [[ $section =~ SYNOPSIS|EXIT|ENVIRONMENT ]] && continue
      grep -qx "$section" <<< "$text" || fail "$(basename "$page") has no $section"
    done
  done
  [ "$count" -ge 2 ] || fail "no pages in $1"
  ;;
options)
  need man "man-db"
  bin=$1
  shift
  for pair in "$@"; do
    command=${pair%%=*} page=${pair#*=}
    help=$(help_of "$bin/$command") || fail "$command --help"
    text=$(MANWIDTH=80 man -l "$page" 2> /dev/null | col -b)
    for option in $(long_options <<< "$help"); do
      grep -qF -- "$option" <<< "$text" || fail "$command: $option of --help is not in $(basename "$page")"
    done
    # The README's table of exit statuses tells the same story as every program's help
    # (hwbench-report has statuses of its own, told in its page).
    if [ -n "${README:-}" ] && [ "$command" != hwbench-report ] && grep -q '^Exit status:' <<< "$help"; then
      readme=$(grep -oE '^\| [0-9] \|' "$README" | grep -oE '[0-9]' | sort -u)
      [ "$readme" = "$(help_statuses <<< "$help")" ] ||
        fail "$command: the README's exit statuses ($(echo $readme)) differ from --help's"
    fi
    if grep -q '^Exit status:' <<< "$help"; then
      [ "$(help_statuses <<< "$help")" = "$(page_statuses <<< "$text")" ] ||
        fail "$command: the exit statuses of --help ($(help_statuses <<< "$help" | tr '\n' ' '))" \
             "differ from its page's ($(page_statuses <<< "$text" | tr '\n' ' '))"
    fi
  done
  ;;
completion)
  # bash with bash-completion loaded completes each command's options from its file.
  library=/usr/share/bash-completion/bash_completion
  [ -f "$library" ] || skip "bash-completion is not installed (tools/setup.sh installs it)"
  dir=$1 bin=$2
  shift 2
  for command in "$@"; do
    # Every word offered is an option of --help, and a part of one completes to it.
    help=$(help_of "$bin/$command")
    offered=$(grep -o "compgen -W '[^']*'" "$dir/$command" | sed "s/compgen -W '//; s/'$//; s/=//g")
    [ -n "$offered" ] || fail "the completion of $command offers nothing"
    for option in $offered; do
      grep -qF -- "$option" <<< "$help" || fail "the completion of $command offers $option, not in its --help"
    done
    for option in --help --version $(tr ' ' '\n' <<< "$offered" | sed -n '1p'); do
      partial=${option:0:5}
      reply=$(bash -c 'source "$1"; source "$2/$3"; COMP_WORDS=("$3" "$4"); COMP_CWORD=1
                       COMP_LINE="$3 $4"; COMP_POINT=${#COMP_LINE}
                       complete_function=$(complete -p "$3" | sed "s/.*-F \([^ ]*\) .*/\1/")
                       "$complete_function" "$3" "$4" "$3" 2> /dev/null; printf "%s\n" "${COMPREPLY[@]}"' \
              bash "$library" "$dir" "$command" "$partial")
      grep -qxE -- "$option=?" <<< "$reply" || fail "$command $partial<Tab> offers '$(echo $reply)', not $option"
    done
  done
  ;;
*)
  echo "unknown check $check" >&2
  exit 2
  ;;
esac
[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "ok: $check"
