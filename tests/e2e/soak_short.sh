#!/usr/bin/env bash
# A short soak: a minute of replayed traffic at 20,000 frames/s with the tabs taking turns;
# the window keeps redrawing, tab clicks take, and Stop brings the session's reports.
set -euo pipefail
exec bash "${QUORBEL_SOURCE_DIR:?}/scripts/soak.sh" 20000 1 cycle:10
