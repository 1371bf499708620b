# Shared by run.sh and test.sh: installs the Debian packages the build needs (only the
# missing ones) and configures + builds a build directory.

PULTARA_PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libsdl2-mixer-dev
    qcoro-qt6-dev nlohmann-json3-dev libhpdf-dev qt6-httpserver-dev qt6-websockets-dev libqrencode-dev
    fonts-roboto fonts-material-design-icons-iconfont fonts-noto-color-emoji
    qt6-translations-l10n xvfb xauth poppler-utils
)

# pultara_install_deps [packages...]  (default: PULTARA_PACKAGES)
pultara_install_deps() {
    local wanted=("$@")
    if [ ${#wanted[@]} -eq 0 ]; then wanted=("${PULTARA_PACKAGES[@]}"); fi
    local missing=()
    for pkg in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "==> Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "error: need root or sudo to install: ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq || return 1
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" || return 1
}

# pultara_build DIR BUILD_TYPE [extra cmake args...]
pultara_build() {
    local dir="$1" type="$2"
    shift 2
    cmake -S "$PULTARA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null || return 1
    cmake --build "$dir" --parallel "$(nproc)" || return 1
}
