# Sourced by the other scripts: moves to the top of the tree and gives them their shared steps.
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

say() { printf '== %s\n' "$*" >&2; }

# need <group>...: installs the packages of these groups of packages.txt that are missing.
need() {
    local packages package missing=() sudo=()
    packages=$(awk -v groups=" $* " 'index(groups, " " $1 " ") { $1 = ""; print }' scripts/packages.txt)
    if ! command -v apt-get >/dev/null; then
        say "There is no apt here. If something is missing, install your system's form of:" $packages
        return
    fi
    for package in $packages; do
        [ "$(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null)" = installed ] || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    [ "$(id -u)" = 0 ] || sudo=(sudo)
    say "Installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# build <preset> [target]...
build() {
    local preset=$1
    shift
    need build
    [ "$preset" != fuzz ] || need fuzz
    say "Building build/$preset"
    [ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >&2
    cmake --build --preset "$preset" ${1:+--target "$@"} >&2
}
