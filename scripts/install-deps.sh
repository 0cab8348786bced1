#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# As root it runs apt-get; otherwise it prints the one command to run and fails.
set -euo pipefail

pkgs=(cmake make mingw-w64 wine wine64 wine32:i386 googletest clang libclang-rt-14-dev)

missing=()
for p in "${pkgs[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

need_i386=0
for p in "${missing[@]}"; do
    case "$p" in *:i386) need_i386=1 ;; esac
done

cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}"
[ $need_i386 -eq 1 ] && cmd="dpkg --add-architecture i386 && $cmd"

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run as root: $cmd" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
bash -c "$cmd"
