#!/usr/bin/env bash
# Builds the Debian package from the test build with cpack and fails on any lintian
# error. The test build's prefix is not /usr, so the package is only linted, never
# installed (scripts/check-deb.sh builds and installs the real one).
#   tests/install/check_deb_lint.sh BUILD_DIR
# Exit 77 (skipped) without cpack, dpkg-shlibdeps or lintian.
set -euo pipefail
BUILD=$1

for tool in cpack dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || { echo "deb-lint: $tool is missing; skipped"; exit 77; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# Fast compression: the package is thrown away.
(cd "$BUILD" && cpack -G DEB -B "$WORK" -D CPACK_QM_LINT_ONLY=ON \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip) >"$WORK/cpack.log" 2>&1 || {
  cat "$WORK/cpack.log"
  echo "deb-lint: cpack failed"
  exit 1
}
deb=$(ls "$WORK"/quillmark_*.deb)
# Hardening and stripping depend on the build flags of this build, not the package's
# make-up: scripts/check-deb.sh checks them on the real build.
out=$(lintian --fail-on none "$deb" 2>&1 | grep -v "running with root privileges" || true)
echo "$out"
if grep -q '^E: ' <<<"$out"; then
  echo "deb-lint: lintian reports errors"
  exit 1
fi
echo "deb-lint: $(basename "$deb") has no lintian error ($(grep -c '^W: ' <<<"$out" || true) warning(s))"
