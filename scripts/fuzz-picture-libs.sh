#!/usr/bin/env bash
# Builds the picture decoders the application links (libpng, libjpeg and giflib)
# from their Debian sources with the fuzz build's compiler and sanitizer flags, as
# static libraries, so that the checked_picture and checked_gif fuzz targets see
# their row decoding. The
# application itself keeps the system's shared libraries.
#
#     bash scripts/fuzz-picture-libs.sh [folder]
#
# folder  where the sources and the libraries go (default: build-fuzz/picture-libs);
#         the libraries land in <folder>/lib, their headers in <folder>/include.
#
# The sources come with `apt-get source` through lists of its own: the deb-src twin of
# every repository the machine's apt configuration lists for its packages, as apt
# itself reads that configuration (`apt-get indextargets`, so the one-line and the
# deb822 forms alike), with the keyring each entry names. The machine's apt set-up
# is not touched, and the sources come from whatever mirror the machine uses. The
# versions are the machine's upstream versions. CMake picks the libraries up when
# <folder>/lib holds both (see PELORA_FUZZ_PICTURE_LIBS in CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."

folder="$(realpath -m "${1:-build-fuzz/picture-libs}")"
JOBS="${JOBS:-$(nproc)}"
if [ -f "$folder/lib/libpng16.a" ] && [ -f "$folder/lib/libjpeg.a" ] && [ -f "$folder/lib/libgif.a" ]; then
    echo "fuzz-picture-libs: already built in $folder"
    exit 0
fi
mkdir -p "$folder/apt/lists/partial" "$folder/apt/cache/archives/partial" "$folder/apt/parts" "$folder/src"

# The keyring an entry of the machine's configuration names: `Signed-By` of a deb822
# stanza, `signed-by=` of a one-line entry; nothing when it names none (apt then
# takes its trusted keys, as it does for the machine's own lists).
signed_by()
{
    local file="${1%:*}" index="${1##*:}"
    [ -f "$file" ] || return 0
    case "$file" in
        *.sources)
            awk -v want="$index" '
                BEGIN { stanza = 1; seen = 0 }
                /^[[:space:]]*$/ { if (seen) { stanza++; seen = 0 } next }
                /^[[:space:]]*#/ { next }
                { seen = 1 }
                stanza == want && tolower ($1) == "signed-by:" { print $2; exit }' "$file" ;;
        *)
            sed -n "${index}p" "$file" | sed -n 's/.*signed-by=\([^] ]*\).*/\1/p' ;;
    esac
}

# One deb-src stanza per repository and suite the machine takes its packages from.
apt-get indextargets --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT) $(SOURCESENTRY)' \
    | awk '$1 == "deb" { print $2, $3, $4, $5 }' | sort -u > "$folder/apt/targets"
[ -s "$folder/apt/targets" ] || { echo "fuzz-picture-libs: apt lists no repository on this machine" >&2; exit 1; }
declare -A components entries
repositories=()
while read -r uri release component entry; do
    key="$uri $release"
    if [ -z "${components[$key]+set}" ]; then
        repositories+=("$key")
        components[$key]="$component"
        entries[$key]="$entry"
    else
        case " ${components[$key]} " in *" $component "*) ;; *) components[$key]+=" $component" ;; esac
    fi
done < "$folder/apt/targets"
for key in "${repositories[@]}"; do
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n' "${key% *}" "${key#* }" "${components[$key]}"
    keyring="$(signed_by "${entries[$key]}")"
    [ -z "$keyring" ] || printf 'Signed-By: %s\n' "$keyring"
    printf '\n'
done > "$folder/apt/parts/machine.sources"
apt_options=(-o "Dir::Etc::SourceList=$folder/apt/none.list" -o "Dir::Etc::SourceParts=$folder/apt/parts"
             -o "Dir::State::Lists=$folder/apt/lists" -o "Dir::Cache=$folder/apt/cache")
# A repository without sources (a vendor's binary-only one) is only warned about here:
# a package it would have held then fails below with its name.
apt-get "${apt_options[@]}" update > "$folder/apt/update.log" 2>&1 \
    || echo "fuzz-picture-libs: apt-get update of the source lists failed in part (see $folder/apt/update.log)" >&2

# The sources of each package whose upstream version is the installed one, newest first.
source_versions()
{
    local package="$1" binary="$2" upstream
    upstream="$(dpkg-query -W -f '${Version}' "$binary" | sed -E 's/^[0-9]+://; s/-[^-]*$//')"
    apt-cache "${apt_options[@]}" showsrc "$package" | sed -n 's/^Version: //p' \
        | while read -r version; do
            case "${version#*:}" in "$upstream"-*) echo "$version" ;; esac
        done | sort -V -r
}

flags="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
(
    cd "$folder/src"
    for pair in "libpng1.6 libpng16-16" "libjpeg-turbo libjpeg62-turbo" "giflib libgif7"; do
        read -r package binary <<< "$pair"
        rm -rf "$package"
        # A version the archive lists may no longer be there (a security update that
        # was followed by another): the next older one is taken then.
        version=""
        for candidate in $(source_versions "$package" "$binary"); do
            if apt-get "${apt_options[@]}" source --download-only "$package=$candidate" > /dev/null 2>&1; then
                version="$candidate"
                break
            fi
        done
        [ -n "$version" ] || { echo "fuzz-picture-libs: no source of $package for the installed $binary" >&2; exit 1; }
        dpkg-source -x "${package}_${version#*:}.dsc" "$package" > /dev/null
        echo "fuzz-picture-libs: $package $version"
    done
)

cmake -S "$folder/src/libpng1.6" -B "$folder/build/png" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_C_FLAGS_RELEASE="" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DCMAKE_INSTALL_PREFIX="$folder" > /dev/null
cmake --build "$folder/build/png" --parallel "$JOBS" > /dev/null
cmake --install "$folder/build/png" > /dev/null

cmake -S "$folder/src/libjpeg-turbo" -B "$folder/build/jpeg" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_C_FLAGS_RELEASE="" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DCMAKE_INSTALL_PREFIX="$folder" -DCMAKE_INSTALL_LIBDIR="$folder/lib" > /dev/null
cmake --build "$folder/build/jpeg" --parallel "$JOBS" > /dev/null
cmake --install "$folder/build/jpeg" > /dev/null

ls "$folder/lib/libpng16.a" "$folder/lib/libjpeg.a" > /dev/null
echo "fuzz-picture-libs: built in $folder/lib"

# giflib builds with its own Makefile; only the library is wanted.
make -C "$folder/src/giflib" CC=clang CFLAGS="$flags -std=gnu99" libgif.a -j "$JOBS" > /dev/null
mkdir -p "$folder/lib" "$folder/include"
cp "$folder/src/giflib/libgif.a" "$folder/lib/"
cp "$folder/src/giflib/gif_lib.h" "$folder/include/"
