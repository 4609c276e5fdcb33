#!/usr/bin/env bash
# The package as a Debian system would take it: lintian finds nothing to complain of, it holds
# the program (not the demo or the sandbox) with its desktop files, every icon size and its
# documents, and depends on the libraries the program loads by itself.
# Usage: package_test.sh <package>
set -euo pipefail
deb=${1:?package}
fail() { echo "FAIL: $*" >&2; exit 1; }

# Warnings fail as well as errors: anything lintian should let pass is overridden in the package,
# with its reason.
lintian --fail-on error,warning --display-info "$deb" || fail "lintian complains of the package"

contents=$(dpkg-deb --contents "$deb" | awk '{ print $1, $6 }')
for file in usr/bin/quorvi usr/share/applications/com.zandel.quorvi.desktop \
  usr/share/metainfo/com.zandel.quorvi.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/com.zandel.quorvi.svg \
  usr/share/icons/hicolor/symbolic/apps/com.zandel.quorvi-symbolic.svg \
  usr/share/man/man1/quorvi.1.gz usr/share/doc/quorvi/copyright \
  usr/share/doc/quorvi/changelog.Debian.gz; do
  grep -q " \./$file\$" <<<"$contents" || fail "the package lacks $file"
done
for size in 16 22 24 32 48 64 128 256 512; do
  grep -q " \./usr/share/icons/hicolor/${size}x${size}/apps/com.zandel.quorvi.png\$" <<<"$contents" ||
    fail "the package lacks the ${size}x${size} icon"
done
grep -Eq "quorvi-demo|quorvi-sandbox" <<<"$contents" && fail "the package holds the demo or the sandbox"
grep -q "^-rwxr-xr-x \./usr/bin/quorvi\$" <<<"$contents" || fail "the program is not mode 0755"
grep -v "^d" <<<"$contents" | grep -v "^-rwxr-xr-x \./usr/bin/quorvi\$" | grep -Ev "^(-rw-r--r--|lrwxrwxrwx) " &&
  fail "files of other modes than 0644"
grep "^d" <<<"$contents" | grep -v "^drwxr-xr-x " && fail "folders of other modes than 0755"

depends=$(dpkg-deb --field "$deb" Depends)
for package in libmpv2 libsecret-1-0 qt6-qpa-plugins libqt6svg6 libqt6widgets6 libcurl4; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
[[ $(dpkg-deb --field "$deb" Section) == sound ]] || fail "the package is not in the sound section"
echo "lintian passed; Depends: $depends"
