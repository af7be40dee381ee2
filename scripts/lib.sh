# Shared by the scripts in this folder: dependency installation and the build.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
# How many compilers and tests run at once; all the cores unless JOBS says otherwise.

# Debian packages the build and the tests need.
BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qtbase5-dev qttools5-dev qttools5-dev-tools libqt5serialport5-dev libqt5svg5-dev
    libqt5charts5-dev
    qt5-image-formats-plugins qttranslations5-l10n
    libmodbus-dev
    fonts-dejavu-core clang-format poppler-utils help2man unzip
)
# The packages (./scripts/package) and their checks in ./scripts/test.
PACKAGE_PACKAGES=(dpkg-dev file lintian desktop-file-utils appstream binutils)
# The libFuzzer harnesses (./scripts/fuzz): clang with its sanitizer and fuzzer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# Extra packages for running the program by hand.
RUN_PACKAGES=(xvfb xauth)

log() { printf '%s\n' "$*" >&2; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        log "error: installing packages needs root or sudo: $*"
        return 1
    fi
}

# Installs the packages that are not installed yet; does nothing (and needs no network) when
# everything is there.
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    log "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

# configure_and_build DIR [CMAKE_ARGUMENT...] [--target TARGET...]
# Configures DIR (with ccache when there is one) when it has no build yet or was configured with
# other arguments, then builds the targets, or everything. An argument dropped since the last
# configuration stays in the cache: give it again with its default to undo it.
configure_and_build() {
    local dir="$1"
    shift
    local configure=() targets=()
    while [ $# -gt 0 ]; do
        if [ "$1" = --target ]; then
            shift
            targets=(--target "$@")
            break
        fi
        configure+=("$1")
        shift
    done
    local launcher=()
    command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # The arguments of the last configuration, one a line, beside the cache they went into.
    local stamp="$dir/configure-arguments.txt"
    local wanted
    wanted="$(printf '%s\n' "${launcher[@]}" "${configure[@]}")"
    if [ ! -f "$dir/build.ninja" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
        cmake -S "$ROOT" -B "$dir" -G Ninja "${launcher[@]}" "${configure[@]}" >/dev/null
        printf '%s\n' "$wanted" >"$stamp"
    fi
    cmake --build "$dir" "${targets[@]}" -- -j"${JOBS:-$(nproc)}"
}
