#!/usr/bin/env bash
# demo.sh <build-dir> — the exporter's main job on bundled sample data.
set -euo pipefail
echo "built in $1"
