#!/usr/bin/env bash
# Checks that the project's own C++ sources follow .clang-format; prints what differs and fails
# if anything does. To fix: clang-format -i $(git ls-files '*.cpp' '*.h')
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "check-format: every source follows .clang-format"
