# Installs, with apt-get, the Debian packages the build and the tests need and the machine lacks.
# Sourced by scripts/run and scripts/test.

# What each package is for is listed in README.md.
SPOOLMAR_PACKAGES=(
    cmake g++ make pkg-config
    qt6-base-dev libxkbcommon-dev libxcb1-dev fonts-dejavu-core fonts-liberation
    zlib1g-dev liblzma-dev libjpeg-dev libagg-dev
    libmpg123-dev libsdl2-dev libpcre2-dev
    libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libpostproc-dev
    libgtest-dev libgmock-dev libbenchmark-dev
)
SPOOLMAR_TEST_PACKAGES=(lame python3)
SPOOLMAR_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

spoolmar_install() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get install -y --no-install-recommends "${missing[@]}" ||
        { $sudo apt-get update && $sudo apt-get install -y --no-install-recommends "${missing[@]}"; }
}
