#!/usr/bin/env bash
# Sets up the machine, builds Orbivox and renders the demo scene into demo-out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target orbivox >/dev/null
./build/host/orbivox demo -o demo-out
