#!/usr/bin/env bash
# Installs what is missing, builds from clean and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
rm -rf build-test
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON
cmake --build build-test -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd build-test
ctest --output-on-failure -j "$(nproc)" --timeout 600

# The server's fuzz targets under libFuzzer, QUILLON_FUZZ_SECONDS (5) each, in a clang build
# with AddressSanitizer and UndefinedBehaviorSanitizer; then the server's end-to-end tests
# against the quillon-server of that build.
cd ..
rm -rf build-fuzz
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DQUILLON_FUZZ=ON -DQUILLON_BUILD_BENCH=OFF
cmake --build build-fuzz -j "$(nproc)" --target quillon_fuzz
(cd build-fuzz && ctest --output-on-failure -j "$(nproc)" -R '^fuzz_')
cmake --build build-fuzz -j "$(nproc)" --target quillon-server fake_tds_server \
    protocol_dblib_test system_dblib_test compat_dblib_test compat_ctlib_test
cd build-fuzz/tests/localserver/e2e
ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$(nproc)" --timeout 900
