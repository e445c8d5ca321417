#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run
# again: only missing packages are fetched. Later subsystems add theirs here.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config make
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # benchmark peer of the assistant's tokenizer (ICU's word break iterator)
  libicu-dev
  # oracle and benchmark peers of the assistant's chart parser (NLTK's chart
  # parser, Lark's Earley parser)
  python3-nltk python3-lark
  # oracle of the assistant's calendar arithmetic (dateutil's relativedelta)
  python3-dateutil
  # benchmark peer of the assistant's adjective picks (SQLite's in-memory
  # queries over the same table)
  libsqlite3-dev
  # oracle and benchmark peer of the dense linear algebra, and the oracle of
  # pre-alignment's closed-form similarity (umeyama)
  libeigen3-dev
  # benchmark peer of the image filters (denoise, edge detection)
  libopencv-dev
  # the planar tracker's accuracy tests render their frames at test time from
  # graf1.png and graf3.png with python3's OpenCV
  opencv-doc python3-opencv
  # oracle of the fisheye lens models (fisheye to rectilinear remapping)
  liblensfun-dev
  # benchmark peer of the mesh cache's face normals and of the lidar reader
  libopen3d-dev
  # benchmark peer of the OBJ reader
  libassimp-dev
  # benchmark peer and exact-predicate check of the view triangulation
  libcgal-dev
  # oracle and benchmark peer of the GeoH additive deformation (software skinning)
  libopenscenegraph-dev
  # benchmark peer of the re-projection mesh caches' ray lookups
  libembree-dev
  # benchmark peer of the relax brush's step (its Laplace smoother)
  libopenmesh-dev
  # benchmark peers: python3's json module (JSON reading), OpenMP (the
  # thread pool; libgomp comes with g++); Lua 5.4 and python3 beside the
  # script interpreter
  python3 lua5.4
  # Lua 5.4 embedded beside the scene readers (the tracker-reads benchmark)
  liblua5.4-dev
  # the upgrade rules' regular expressions (PCRE2: ECMAScript's grammar
  # under a step budget)
  libpcre2-dev
  # the window system: GTK 3 on X11, Cairo, Pango, Mesa through EGL
  libgtk-3-dev libcairo2-dev libpango1.0-dev libx11-dev libxtst-dev libxext-dev
  # the desktop's mouse settings (the wheel's direction)
  gsettings-desktop-schemas
  # the alert sounds' files, played through the desktop's sound service;
  # the sound library beneath it, kept from writing a missing card's
  # complaints to standard error
  libcanberra-dev libasound2-dev
  # the assistant's spoken answers
  libespeak-ng-dev
  libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0 libglu1-mesa-dev
  # movies
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  # image files
  libopenexr-dev libimath-dev libtiff-dev libpng-dev libjpeg-dev zlib1g-dev
  # metadata, camera raw, transport
  libexpat1-dev libraw-dev libcurl4-openssl-dev
  # AprilTag detection for the scripts
  libapriltag-dev
  # development tool: the script parser's tables are generated from its
  # grammar (tools/gen-tamsel-tables); the build uses the checked-in ones
  bison
  # the glyph sheets of the OpenGL views, rendered from a Debian font at build time
  libfreetype-dev
  # headless window tests, and a window manager for the tests of placement,
  # stacking and the close box
  xvfb xauth fonts-dejavu-core openbox x11-utils
  # a user's keyboard layout on the test display (setxkbmap de)
  x11-xkb-utils xkb-data
  # Chinese, Japanese and Korean text in the assistant's chat window (Pango
  # falls back to it for the glyphs DejaVu lacks)
  fonts-noto-cjk
  # the acceptance run: XTest input and the accessibility bus through which
  # it finds menus and buttons
  xdotool dbus-bin at-spi2-core python3-pyatspi
  # a second X client taking the PRIMARY selection in the acceptance run
  xclip
  # the window manager's own close of a window (_NET_CLOSE_WINDOW) in the
  # acceptance run, where a key would reach the modal window in front
  wmctrl
  # the assistant's timers under a clock moved across a summer-time change
  faketime
  # reads of one file answering EIO in the acceptance run (its inject option),
  # as a failing disk's do
  strace
  # oracle of the filter phase's smoothing (a Hamming-window convolution)
  python3-numpy
  # outside tool that makes and checks the image-file fixtures
  imagemagick
  # outside checker of the XML files scripts write
  libxml2-utils
  # outside parsers of the JSON and YAML files scripts write
  jq python3-yaml
  # outside tools that make and check the movie fixtures
  ffmpeg
  # outside tool that gives a copy of a camera maker's test library a need
  # and a run path in the helpers' trust check tests
  patchelf
  # outside tool that makes and checks the DPX fixtures, and its library as
  # the benchmark peer of the DPX reader
  openimageio-tools libopenimageio-dev
  # the compositing host's effect plug-in (aeplugin/): the Windows x64 cross
  # compiler and windres for aemapper.aex, wine64 to load it in a smoke test;
  # scipy's map_coordinates as the oracle of its bilinear sampler (OpenCV's
  # remap and OpenImageIO's warp, above, serve the others)
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 python3-scipy
  # outside tools that set and check the OpenEXR fixtures' attributes and
  # parts (exrstdattr, exrheader, exrmultipart)
  openexr
  # a FAT stick through FUSE, on which the saves' tests write (its fchmod
  # answers ENOSYS)
  dosfstools fusefat
  # a FUSE mount that refuses or ignores chmod and will not write attributes
  # (bindfs --chmod-deny, --chmod-ignore, --xattr-ro), on which they write too
  bindfs
  # German, French and Turkish locales, for the tests that files never get
  # "2,5" and that ".TIF" is ".tif" everywhere
  locales
  # oracle of the colour-map readers and mapping, and the benchmark peer of
  # the colour pass (linked into those only)
  libopencolorio-dev
  # benchmark peer of the bundle adjuster and its stereo terms (linked into
  # those benchmarks only)
  libceres-dev
  # the inference back end: libtorch runs the TorchScript models, OpenSSL's
  # AES-128 deciphers the enciphered model files, nlohmann's JSON reads the
  # model options and settings; Imath's half in both machine-learning
  # libraries. python3-torch is the oracle of the resize model and writes
  # the image conversion models into the stage at build time, openssl's tool
  # is the oracle of the enciphered files, python3-numpy that of the
  # denoiser's test stages. python3-torchvision's operator
  # library lets TorchScript models use deform_conv2d.
  libtorch-dev libssl-dev nlohmann-json3-dev libimath-dev python3-torch openssl python3-torchvision
  # oracle of the detection model's stored tracker states (MessagePack read
  # strictly and written again)
  python3-msgpack
  # oracle of the detection model's face alignment (skimage's _umeyama);
  # its sample brick.png is the tracking benchmark's brick wall
  python3-skimage
  # outside readers of the FBX export's tests: Blender imports the files
  # headless, assimp reads them, and node runs the npm reader in
  # tools/fbxcheck
  blender assimp-utils
)
# A machine whose node already brings npm (a packaged node of its own) keeps
# it: Debian's npm would conflict with that node.
if ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(nodejs npm)
fi

# The locales the tests and the acceptance run use: German and French write
# a decimal comma, American English groups digits with one ("1,500"),
# Turkish lower-cases "I" to a dotless i.
TEST_LOCALES=(de_DE fr_FR en_US tr_TR)
ensure_test_locales() {
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  local name missing=0
  for name in "${TEST_LOCALES[@]}"; do
    if locale -a 2>/dev/null | grep -qi "^$name\.utf-\?8\$"; then continue; fi
    missing=1
    if ! grep -q "^$name.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null; then
      echo "$name.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    fi
  done
  if [ "$missing" -eq 1 ]; then $sudo locale-gen >/dev/null; fi
}
# The bundle adjuster's peer pulls in ATLAS, whose BLAS and LAPACK outrank
# the reference ones Debian installs by default: keep those, so installing
# it changes nothing else that links BLAS.
pin_reference_blas() {
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  local lib=/usr/lib/x86_64-linux-gnu
  local name
  for name in libblas.so.3 liblapack.so.3; do
    local dir=${name%%.so.3}
    dir=${dir#lib}
    if [ -e "$lib/$dir/$name" ] &&
      update-alternatives --query "$name-x86_64-linux-gnu" >/dev/null 2>&1; then
      $sudo update-alternatives --set "$name-x86_64-linux-gnu" "$lib/$dir/$name" >/dev/null
    fi
  done
}
# The npm reader of the FBX tests, pinned by tools/fbxcheck/package-lock.json,
# goes into that folder only.
install_fbx_reader() {
  local dir
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/fbxcheck"
  if [ -f "$dir/node_modules/fbx-parser/package.json" ] || ! command -v npm >/dev/null; then return; fi
  (cd "$dir" && timeout 300 npm ci --no-audit --no-fund >/dev/null)
}
trap 'ensure_test_locales; pin_reference_blas; install_fbx_reader' EXIT

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
