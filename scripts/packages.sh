# Sourced by the scripts that need Debian packages (scripts/run-tests.sh,
# bench/run-benchmarks.sh, scripts/demo.sh).  ensure_packages LIST [GROUP..]
# reads a list of groups ("GROUP | what runs on it | packages"), all of them
# or only those named, installs the missing packages when run as root on a
# machine with apt-get, and leaves one line per group that is still
# incomplete in the array missing_groups: "GROUP: what (why)".

trim() {
  local s=$1
  s=${s#"${s%%[![:space:]]*}"}
  echo "${s%"${s##*[![:space:]]}"}"
}

package_installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

# Whether group is among the groups asked for (all when none were).
group_wanted() {
  local group=$1 g
  shift
  [ $# -eq 0 ] && return 0
  for g in "$@"; do [ "$g" = "$group" ] && return 0; done
  return 1
}

# The packages of the list's groups (all, or those named after the list)
# that are not installed, one a line, each prefixed with its group:
# "GROUP PACKAGE".
missing_packages() {
  local list=$1 group what packages pkg
  shift
  while IFS='|' read -r group what packages; do
    group=$(trim "$group")
    case "$group" in ''|'#'*) continue ;; esac
    group_wanted "$group" "$@" || continue
    for pkg in $packages; do
      package_installed "$pkg" || echo "$group $pkg"
    done
  done < "$list"
}

ensure_packages() {
  local list=$1 missing why=""
  shift
  missing_groups=()
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "packages: not a Debian machine (no dpkg-query); cannot tell what is missing, the tests say what they skip"
    return 0
  fi
  missing=$(missing_packages "$list" "$@")
  if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then
      why="not root, so not installed"
    elif ! command -v apt-get >/dev/null 2>&1; then
      why="no apt-get, so not installed"
    else
      local pkgs
      pkgs=$(echo "$missing" | awk '{print $2}' | sort -u | xargs)
      echo "packages: installing $pkgs"
      export DEBIAN_FRONTEND=noninteractive
      if echo "$pkgs" | grep -q ':i386' && ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
      fi
      # shellcheck disable=SC2086
      if ! { apt-get update -q && apt-get install -y -q $pkgs; }; then
        # one package that cannot be had must not leave every group without
        # its packages: then a group at a time
        echo "packages: apt-get could not install them all; trying a group at a time" >&2
        local g
        for g in $(echo "$missing" | awk '{print $1}' | sort -u); do
          # shellcheck disable=SC2046
          apt-get install -y -q $(echo "$missing" | awk -v g="$g" '$1 == g {print $2}' | xargs) ||
            echo "packages: apt-get could not install the $g group" >&2
        done
      fi
      missing=$(missing_packages "$list" "$@")
      why="apt-get did not install them"
    fi
  fi
  local group what packages wanted
  while IFS='|' read -r group what packages; do
    group=$(trim "$group")
    case "$group" in ''|'#'*) continue ;; esac
    group_wanted "$group" "$@" || continue
    wanted=$(echo "$missing" | awk -v g="$group" '$1 == g {print $2}' | xargs)
    if [ -n "$wanted" ]; then
      missing_groups+=("$group: $(trim "$what") (missing $wanted; $why)")
    fi
  done < "$list"
  return 0
}
