#!/bin/sh
# Installs the build into a fresh prefix, builds a program against the
# package there with find_package, and checks that the program prints what
# the installed command prints for the same formula.
# usage: package_test.sh BUILD_DIR SOURCE_DIR/tests/package
set -eu
build=$1
user_src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$user_src" -B "$work/app" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/app" >/dev/null
formula='[] (p -> <> q)'
"$work/app/app" "$formula" >"$work/got"
{ "$work/prefix/bin/kestro" -f "$formula"; echo "status $?"; } >"$work/want"
if ! cmp -s "$work/got" "$work/want"; then
  echo "the program built against the package printed:"; cat "$work/got"
  echo "the installed command printed:"; cat "$work/want"
  exit 1
fi
test -f "$work/prefix/include/kestro/kestro.hpp"
echo "package program and installed command agree"
