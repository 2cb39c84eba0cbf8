#!/usr/bin/env bash
# The CLAP library's dynamic symbol table holds clap_entry and nothing else.
# Usage: check_exports.sh path/to/plugin.clap
set -euo pipefail

lib="$1"
symbols=$(nm -D --defined-only "$lib" | awk '{ print $NF }' | sort -u)
if [ "$symbols" != "clap_entry" ]; then
    echo "FAIL: $lib exports more than clap_entry:"
    echo "$symbols" | head -40
    exit 1
fi
echo "PASS: only clap_entry is exported"
