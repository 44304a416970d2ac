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

# bindless_driver <folder>: unpacks into <folder> a software GL driver that has bindless textures, for the tests of
# the GPU-driven path, leaving the system's own driver alone. Without it, only the tests that need it fail.
bindless_driver() {
    local folder=$1 work uri package
    [ -f "$folder/.unpacked" ] && return 0
    if ! command -v apt-get >/dev/null; then
        say "There is no apt here: the GPU-driven tests need Mesa 25's zink and lavapipe unpacked into $folder"
        return
    fi
    say "Unpacking a driver with bindless textures into $folder"
    work=$(mktemp -d)
    chmod 755 "$work"
    uri=$(apt-get indextargets --format '$(REPO_URI)' 'Codename: bookworm' 'Identifier: Packages' | head -n1)
    mkdir -p "$work/state/lists/partial" "$work/cache/archives/partial" "$work/parts" "$work/debs"
    echo "deb $uri bookworm-backports main" >"$work/sources.list"
    local apt=(apt-get -qq -o Dir::State="$work/state" -o Dir::Cache="$work/cache" -o Debug::NoLocking=1
        -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts="$work/parts"
        -o APT::Sandbox::User="$(id -un)")
    # Called where a failure must not end the caller, so each step is checked here.
    if ! "${apt[@]}" update || ! (cd "$work/debs" && "${apt[@]}" download -t bookworm-backports mesa-libgallium \
        libglx-mesa0 mesa-vulkan-drivers libdrm2 libdrm-amdgpu1 libdrm-intel1); then
        say "Could not fetch the driver with bindless textures: the GPU-driven tests will fail"
        rm -rf "$work"
        return 1
    fi
    rm -rf "$folder"
    mkdir -p "$folder"
    for package in "$work"/debs/*.deb; do dpkg -x "$package" "$folder" || return 1; done
    rm -rf "$work"
    touch "$folder/.unpacked"
}
