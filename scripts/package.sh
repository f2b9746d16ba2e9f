#!/usr/bin/env bash
# Makes the application's Debian package.
#
#     bash scripts/package.sh
#         a Release build in ./build-package (hardened with Debian's build flags), its
#         `cmake --install` tree packaged as build-package/pelora-divizuve_<version>_<arch>.deb,
#         then checked with lintian (an error fails the script)
#     bash scripts/package.sh --from-build DIR --out DIR [--fast]
#         packages what an existing build folder installs, into the given folder; the
#         test command packages its sanitizer build this way (--fast: quick compression,
#         no lintian)
#
# The package holds what `cmake --install` puts under /usr (the binary, the desktop
# entry, the icons, the metainfo, the manual page) and, in its documentation folder, the
# copyright file and the changelog. Its Depends are computed from the binary
# (dpkg-shlibdeps) with the X libraries JUCE opens at run time added; it has no
# maintainer scripts (the desktop database's and the icon cache's triggers refresh them).
# Needs dpkg-dev (and lintian for the check); installs nothing on the machine.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGE=pelora-divizuve
VERSION=4.9.0.1
# dlopen'ed by JUCE's X11 layer, so invisible to dpkg-shlibdeps.
RUNTIME_DEPENDS="libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2"
# The discovery of Dante units, the default browser for help and web pages, and the
# font families the look-and-feels map the Latin and Chinese faces to.
RECOMMENDS="avahi-daemon, xdg-utils, fonts-liberation2, fonts-noto-cjk"

die() { echo "package.sh: $*" >&2; exit 1; }

# Packages the install tree of build folder $1 as a .deb in folder $2 (created);
# $3 is "fast" for quick compression (a package only to be tested), else xz. Prints the
# package's path.
make_package() {
    local build="$1" out="$2" compression=(-Zxz)
    [ "$3" != fast ] || compression=(-Zgzip -z1)
    [ -f "$build/cmake_install.cmake" ] || die "$build is not a configured build folder"
    grep -q "^pelora-divizuve (${VERSION})" packaging/debian/changelog \
        || die "packaging/debian/changelog does not begin with version $VERSION"
    mkdir -p "$out"
    local work
    work="$(mktemp -d)"
    # shellcheck disable=SC2064
    trap "rm -rf '$work'" RETURN
    # Staged where dpkg-shlibdeps expects a package's tree.
    local stage="$work/src/debian/$PACKAGE"

    DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >"$work/install.log" \
        || { cat "$work/install.log" >&2; die "cmake --install failed"; }
    # What Debian's own packaging strips besides the symbols: the compilers' notes.
    strip --remove-section=.comment --remove-section=.note "$stage/usr/bin/"*

    local doc="$stage/usr/share/doc/$PACKAGE"
    install -d "$doc"
    install -m 0644 packaging/debian/copyright "$doc/copyright"
    # A native package's changelog, as Debian policy names it.
    gzip -9n <packaging/debian/changelog >"$doc/changelog.gz"
    find "$stage/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} +
    # What the package holds is what the tree says, whatever the umask was.
    find "$stage" -type d -exec chmod 0755 {} +
    find "$stage" -type f -exec chmod 0644 {} +
    chmod 0755 "$stage/usr/bin/"*

    # dpkg-shlibdeps reads a package description; it gets a minimal one of its own.
    printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$PACKAGE" "$PACKAGE" >"$work/src/debian/control"
    local shlibs
    shlibs="$(cd "$work/src" && dpkg-shlibdeps -O "$stage/usr/bin/"* 2>"$work/shlibdeps.log")" \
        || { cat "$work/shlibdeps.log" >&2; die "dpkg-shlibdeps failed"; }
    shlibs="${shlibs#shlibs:Depends=}"
    # The run-time libraries, after those the binary links (a name already there keeps
    # its version).
    local depends="$shlibs" lib
    IFS=', ' read -r -a libs <<<"$RUNTIME_DEPENDS"
    for lib in "${libs[@]}"; do
        [ -n "$lib" ] || continue
        grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || depends="$depends, $lib"
    done

    local arch
    arch="$(dpkg --print-architecture)"
    install -d "$stage/DEBIAN"
    {
        echo "Package: $PACKAGE"
        echo "Version: $VERSION"
        echo "Architecture: $arch"
        echo "Maintainer: Marwen <packaging@divizuve.example>"
        echo "Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)"
        echo "Depends: $depends"
        echo "Recommends: $RECOMMENDS"
        echo "Section: sound"
        echo "Priority: optional"
        echo "Description: design, commission and operate networked audio installations"
        echo " Pelora Divizuve (Razoz) is the desktop application with which an audio"
        echo " installer designs, commissions and operates installations of Marwen's"
        echo " networked audio equipment: amplifiers, signal processors, wall panels"
        echo " and Dante interfaces."
        echo " ."
        echo " It lays out a site's devices and the signal processing of each"
        echo " processor, finds the units on the installation's network, brings their"
        echo " firmware up to date, sends them the design, and operates the running"
        echo " system from control panels. Other makers' equipment is driven through"
        echo " Lua drivers."
    } >"$stage/DEBIAN/control"
    (cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
    chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

    local deb="$out/${PACKAGE}_${VERSION}_${arch}.deb"
    # Time stamps from the changelog, so that the same tree makes the same package.
    SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l packaging/debian/changelog -S Timestamp)" \
        dpkg-deb --root-owner-group "${compression[@]}" --build "$stage" "$deb" >/dev/null
    echo "$deb"
}

from_build="" out="" fast=0
while [ $# -gt 0 ]; do
    case "$1" in
        --from-build) from_build="${2:?--from-build needs a folder}"; shift 2 ;;
        --out) out="${2:?--out needs a folder}"; shift 2 ;;
        --fast) fast=1; shift ;;
        *) die "unknown argument $1 (see the head of this script)" ;;
    esac
done

if [ -n "$from_build" ]; then
    [ -n "$out" ] || die "--from-build needs --out"
    if [ "$fast" = 1 ]; then speed=fast; else speed=xz; fi
    make_package "$from_build" "$out" "$speed"
    exit 0
fi

bash scripts/install-deps.sh
build="${BUILD_DIR:-build-package}"
# Debian's hardening: fortified functions, stack protector, read-only relocations,
# immediate binding, a position-independent executable.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
BUILD_DIR="$build" BUILD_TYPE=Release BUILD_TARGET=MarwenConsole bash scripts/build.sh \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_POSITION_INDEPENDENT_CODE=ON
deb="$(make_package "$build" "$build" xz)"
echo "package: $deb"
if command -v lintian >/dev/null; then
    lintian --fail-on error --info "$deb"
    echo "lintian: no error"
else
    echo "lintian is not installed: the package was not checked"
fi
