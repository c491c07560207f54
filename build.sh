#!/usr/bin/env bash
# Build, test and run the message-queue server and its library.
#
#   ./build.sh setup      install the Debian packages the build needs (only what is missing)
#   ./build.sh build      configure and build (Release with debug info) in build/
#   ./build.sh test       build and run every test with ctest
#   ./build.sh run [opts] build and start the server in the foreground
#   ./build.sh bench      build the benchmarks in build-bench/ with the shipped flags and run them
#   ./build.sh sanitize   build with ASan and UBSan in build-asan/ and run the tests
#   ./build.sh tsan       build with TSan in build-tsan/ and run the tests
#   ./build.sh fuzz [s]   build the libFuzzer targets with clang and run each for s seconds (default 60)
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$top"
jobs=${QUILLON_JOBS:-$(nproc 2>/dev/null || echo 4)}

# What the library and the server build with.
packages=(
    build-essential g++ cmake ninja-build ccache pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libnng-dev nng-utils libtbb-dev libboost-dev libboost-iostreams-dev
    zlib1g-dev libblosc-dev libxml2-dev libimath-dev libfmt-dev libdw-dev
    clang libclang-rt-14-dev
)
# Test oracles and peers that the tests run or link (never the library).
test_packages=(
    csh tcsh curl gzip openssl jq liblnk-utils
    python3 python3-numpy python3-scipy python3-mpmath python3-blosc
    libssl-dev liblapack-dev libsuitesparse-dev
)
# Benchmark peers, installed by the bench verb only.
bench_packages=(
    libabsl-dev robin-map-dev libeigen3-dev rapidjson-dev libsimdjson-dev nlohmann-json3-dev
    libre2-dev uuid-dev libgsl-dev libopenblas-dev libboost-math-dev
)

# install PACKAGE...: installs those not installed yet.
install() {
    local missing=()
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

setup() { install "${packages[@]}" "${test_packages[@]}"; }

# configure DIR [cmake options...]
configure() {
    local dir=$1; shift
    export CCACHE_BASEDIR="$top"
    export CCACHE_NOHASHDIR=1
    cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
    [ "$dir" = build ] && ln -sfn build/compile_commands.json "$top/compile_commands.json"
    return 0
}

build() {
    local dir=$1; shift
    configure "$dir" "$@"
    cmake --build "$dir" -j "$jobs"
}

run_tests() {
    local dir=$1
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

verb=${1:-test}
[ $# -gt 0 ] && shift
case "$verb" in
    setup) setup ;;
    build) setup; build build ;;
    test) setup; build build; run_tests build ;;
    run) setup; build build; exec build/tovik_mq "$@" ;;
    bench)
        # Measured with the flags of the shipped build, in a folder of its own, so that build/
        # stays as it was.
        setup; install "${bench_packages[@]}"
        configure build-bench -DQUILLON_BENCH=ON
        cmake --build build-bench -j "$jobs" --target benchmarks
        for b in build-bench/bench/bench_*; do
            [ -x "$b" ] || continue
            echo "== $(basename "$b")"
            "$b" "$@"
        done ;;
    sanitize)
        setup; build build-asan -DQUILLON_SANITIZE=ON -DQUILLON_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            LSAN_OPTIONS=suppressions="$top/lsan.supp" run_tests build-asan ;;
    tsan)
        setup; build build-tsan -DQUILLON_TSAN=ON -DQUILLON_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions="$top/tsan.supp" \
            run_tests build-tsan ;;
    fuzz)
        setup
        seconds=${1:-60}
        build build-fuzz -DQUILLON_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo
        # Every target runs, also after one has found something; the inputs that made a target
        # fail are kept in its own folder, named at the end.
        found=()
        for f in build-fuzz/fuzz/fuzz_*; do
            [ -x "$f" ] || continue
            name=$(basename "$f"); name=${name#fuzz_}
            corpus="$top/fuzz/corpus/$name"
            work="build-fuzz/corpus/$name"
            artifacts="build-fuzz/artifacts/$name"
            mkdir -p "$work" "$artifacts"
            echo "== fuzz $name for ${seconds}s"
            args=("$work")
            [ -d "$corpus" ] && args+=("$corpus")
            # A UBSan report stops the run, as any other crash does, so the input is kept.
            if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions="$top/ubsan.supp" \
                "$f" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
                -artifact_prefix="$artifacts/" "${args[@]}"; then
                found+=("$name")
            fi
        done
        if [ ${#found[@]} -gt 0 ]; then
            echo "== fuzz: ${#found[@]} target(s) found something; their inputs are kept in:"
            for name in "${found[@]}"; do
                echo "   $name: $top/build-fuzz/artifacts/$name/"
            done
            exit 1
        fi
        echo "== fuzz: no target found anything" ;;
    *) echo "usage: $0 {setup|build|test|run|bench|sanitize|tsan|fuzz}" >&2; exit 2 ;;
esac
