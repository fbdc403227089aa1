# Debian packages the project builds, tests and runs with. Sourced by ./run and ./test.
MOXE_BUILD_PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools libqt6test6 qt6-translations-l10n libgl-dev
    fonts-nanum
    libasio-dev libsqlite3-dev libpq-dev libssl-dev
    libcli11-dev nlohmann-json3-dev libcsv-dev libspdlog-dev libfmt-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libxlsxwriter-dev qt6-charts-dev libqt6opengl6-dev
    libcpp-httplib-dev libssl-dev libsodium-dev
)
MOXE_TEST_PACKAGES=(postgresql-15 haproxy xvfb xauth clang-14 libfuzzer-14-dev python3-openpyxl openssl
    chromium chromium-l10n clang-format-14 clang-format)
# The web pages are bundled with Node.js and npm; a machine that has them from elsewhere (a
# newer Node.js that brings its own npm) keeps its own.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    MOXE_BUILD_PACKAGES+=(nodejs npm)
fi

# Installs whatever of the given packages is missing; quiet when all are there.
moxe_ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
