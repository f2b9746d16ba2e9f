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
# The sources come with `apt-get source` through lists of its own (deb-src of the
# Debian release the machine runs), so the machine's apt set-up is not touched. The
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

. /etc/os-release
for suite in "$VERSION_CODENAME" "$VERSION_CODENAME-updates"; do
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n' "$suite"
done > "$folder/apt/parts/debian.sources"
printf 'Types: deb-src\nURIs: http://deb.debian.org/debian-security\nSuites: %s-security\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$VERSION_CODENAME" >> "$folder/apt/parts/debian.sources"
apt_options=(-o "Dir::Etc::SourceList=$folder/apt/none.list" -o "Dir::Etc::SourceParts=$folder/apt/parts"
             -o "Dir::State::Lists=$folder/apt/lists" -o "Dir::Cache=$folder/apt/cache")
apt-get "${apt_options[@]}" update > /dev/null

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
