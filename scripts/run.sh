#!/usr/bin/env bash
# run.sh — installs what is missing, builds, and runs the exporter's main job on the
# bundled sample data under a temporary ONU_ROOT.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" release
"$root/scripts/demo.sh" "$root/build/release"
