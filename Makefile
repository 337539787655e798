# `sh ./setup demo` and `sh ./setup test` install make and the rest on a new machine, then run
# `make demo` and `make test`; `sh ./setup TARGET` does the same for any target. A target run by make
# itself installs nothing: it builds with what is there, and stops with one line naming what is
# missing (scripts/need). Each target builds only what it runs: the test suite for `make test` alone.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# Warnings are errors in CI (which sets CI=true), and only warnings elsewhere.
WERROR ?= $(if $(CI),ON,OFF)
# More cache entries for CMake, such as -DCMAKE_CXX_COMPILER=clang++-14; use them with a BUILD_DIR of
# their own, as CMake keeps the first compiler it was given.
EXTRA_CMAKE_FLAGS ?=
CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DLOMARS_WERROR=$(WERROR) $(EXTRA_CMAKE_FLAGS)
BUILD_TARGETS = cmake --build $(BUILD_DIR) -j $(JOBS) --target

.PHONY: deps configure build test demo bench chaos clean

# EXTRA_DEPS: more Debian packages a build needs, such as the compiler named in EXTRA_CMAKE_FLAGS.
EXTRA_DEPS ?=
deps:
	@scripts/need --base $(EXTRA_DEPS)

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

demo: configure
	@$(BUILD_TARGETS) lomars lomars-storage-server
	@scripts/demo $(BUILD_DIR)

bench: configure
	@$(BUILD_TARGETS) lomars
	@scripts/bench $(BUILD_DIR)

# Short runs of the tool, each with one fault injected at a random point and checked; about a minute
# with the default RUNS. SEED repeats a series (or, with RUNS=1, the one run a failure names).
RUNS ?= 120
SEED ?=
chaos: build
	@$(BUILD_DIR)/lomars-chaos --runs $(RUNS) $(if $(SEED),--seed $(SEED))

# The tool and its man page under $(PREFIX) (DESTDIR is honoured); the .deb, built in its own folder
# with Debian's build flags and hardening; the .deb checked (hardening, lintian, a second build giving
# the same bytes), installed, tried against the local storage server and removed again.
PREFIX ?= /usr/local
PACKAGE_DIR ?= $(BUILD_DIR)-package
.PHONY: install package package-check

install: configure
	@$(BUILD_TARGETS) lomars lomars_man
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX) --component lomars

package: deps
	@scripts/need dpkg-dev
	@WERROR=$(WERROR) scripts/build-package $(PACKAGE_DIR)

package-check: package configure
	@scripts/need man-db lintian devscripts
	@$(BUILD_TARGETS) lomars-storage-server
	@WERROR=$(WERROR) scripts/package-check $(PACKAGE_DIR) $(BUILD_DIR)

# The POSIX build (LOMARS_PLATFORM=posix): the platform layer as macOS and the BSDs would have it, no
# Linux-only call (no read leases: every file is read twice; no filesystem magic numbers), built in
# its own folder and run through the whole suite here; tests of a Linux-only mechanism say they are
# skipped, and why.
POSIX_DIR ?= $(BUILD_DIR)-posix
.PHONY: posix-check
posix-check: deps
	@cmake -S . -B $(POSIX_DIR) $(CMAKE_FLAGS) -DLOMARS_PLATFORM=posix >/dev/null
	@cmake --build $(POSIX_DIR) -j $(JOBS)
	@ctest --test-dir $(POSIX_DIR) --output-on-failure -j $(JOBS)

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer, the tool it runs
# included; then every libFuzzer target (clang) for FUZZ_SECONDS each. Each has its own build dir.
FUZZ_SECONDS ?= 60
.PHONY: sanitize fuzz

sanitize: deps
	@cmake -S . -B build-asan $(CMAKE_FLAGS) -DLOMARS_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@scripts/run-sanitized-tests build-asan $(JOBS)

FUZZ_DEPS = clang-14 libclang-rt-14-dev llvm-14
.PHONY: fuzz-deps
fuzz-deps:
	@scripts/need $(FUZZ_DEPS)

fuzz: fuzz-deps
	@cmake -S . -B build-fuzz $(CMAKE_FLAGS) -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DLOMARS_FUZZ=ON -DLOMARS_BUILD_TESTS=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS)

# The README's two set-up commands, run as written on a fresh minimal Debian 13 (a debootstrap chroot)
# in a copy of this checkout; fails if either fails or no test runs. Needs root; FRESH_SUITE picks
# another release.
FRESH_SUITE ?= trixie
.PHONY: fresh-check
fresh-check:
	@scripts/fresh-check $(BUILD_DIR) $(FRESH_SUITE)

clean:
	rm -rf $(BUILD_DIR)

# One statically linked lomars for any Linux of ARCH (this machine's by default; aarch64 is
# cross-built with Debian's cross toolchain), with its archive lomars-VERSION-linux-ARCH.tar.gz in
# $(PORTABLE_DIR). This machine's binary is built in $(PORTABLE_DIR) itself, another ARCH's in
# $(PORTABLE_DIR)/ARCH, against that architecture's Debian libraries unpacked into a sysroot there. The
# static libcurl it needs is built once from Debian's curl source and kept there. `portable-check` runs
# the whole test suite against it (another ARCH's under qemu's user-mode emulation), then runs it in a
# minimal chroot of PORTABLE_SUITE.
ARCH ?= $(shell uname -m)
PORTABLE_DIR ?= $(BUILD_DIR)/portable
PORTABLE_SUITE ?= bullseye
CROSS = $(filter-out $(shell uname -m),$(ARCH))
DEBIAN_ARCH_aarch64 = arm64
DEBIAN_ARCH_x86_64 = amd64
PORTABLE_WORK = $(PORTABLE_DIR)$(if $(CROSS),/$(ARCH))
# The libraries the portable binary links, as Debian -dev packages with their static archives:
# installed for this machine's build, unpacked into the sysroot for another ARCH's.
PORTABLE_LIBS = libssl-dev nlohmann-json3-dev libc-ares-dev libidn2-dev libunistring-dev zlib1g-dev \
  libxxhash-dev
PORTABLE_CURL = $(abspath $(PORTABLE_WORK))$(if $(CROSS),/sysroot)/curl
PORTABLE_CROSS_FLAGS = $(if $(CROSS),-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/cross-linux-gnu.cmake \
  -DLOMARS_CROSS_ARCH=$(ARCH) -DLOMARS_SYSROOT=$(abspath $(PORTABLE_WORK))/sysroot)
.PHONY: portable portable-deps portable-check

portable: deps portable-deps
	@$(if $(CROSS),scripts/portable-sysroot $(PORTABLE_WORK) $(DEBIAN_ARCH_$(ARCH)) $(PORTABLE_LIBS))
	@scripts/portable-curl $(PORTABLE_WORK) $(ARCH)
	@cmake -S . -B $(PORTABLE_WORK)/cmake $(CMAKE_FLAGS) -DLOMARS_BUILD_TESTS=OFF -DLOMARS_PORTABLE=ON \
	  -DLOMARS_PORTABLE_CURL=$(PORTABLE_CURL) $(PORTABLE_CROSS_FLAGS) >/dev/null
	@cmake --build $(PORTABLE_WORK)/cmake -j $(JOBS) --target lomars
	@scripts/portable-archive $(PORTABLE_WORK) $(ARCH) $(PORTABLE_DIR)

PORTABLE_DEPS = dpkg-dev $(if $(CROSS),crossbuild-essential-$(DEBIAN_ARCH_$(ARCH)),$(PORTABLE_LIBS))
portable-deps:
	@scripts/need $(PORTABLE_DEPS)

portable-check: portable configure
	@scripts/need debootstrap $(if $(CROSS),qemu-user-static)
	@$(BUILD_TARGETS) lomars_tests lomars-storage-server
	@scripts/portable-check $(BUILD_DIR) $(PORTABLE_WORK) $(PORTABLE_SUITE) $(ARCH)

# The npm packages, packed into $(NPM_DIR) from the archives of every platform that
# packaging/npm/platforms.json names (the portable ones of each Linux, the Windows zip of `make
# windows`): one package per platform binary and the main package lomars, a launcher that runs the one
# installed. `npm-check` installs them offline into a scratch project and uploads through the launcher
# to the local storage server, and checks the Windows package's contents. Nothing is published.
NPM_DIR ?= $(BUILD_DIR)/npm
NPM_ARCHES = $(shell sed -n 's/.*"archive": *"linux-\([^"]*\)".*/\1/p' packaging/npm/platforms.json)
.PHONY: npm npm-check

npm:
	@command -v npm >/dev/null || scripts/need nodejs npm
	@scripts/need unzip
	@$(foreach arch,$(NPM_ARCHES),$(MAKE) --no-print-directory portable ARCH=$(arch) &&) true
	@$(MAKE) --no-print-directory windows
	@scripts/npm-pack $(PORTABLE_DIR) $(NPM_DIR) $(WINDOWS_DIR)

npm-check: npm configure
	@$(BUILD_TARGETS) lomars-storage-server
	@scripts/npm-check $(BUILD_DIR) $(NPM_DIR) $(WINDOWS_DIR)

# Windows x86_64 (docs/windows.md). `windows-deps` installs mingw-w64's posix-threads compiler,
# Debian's zlib for it, wine64 (with its preloader) to run what it builds, dpkg-dev for curl's source package,
# ccache for curl's rebuilds and zip for the archive. `windows-curl` builds the
# static Schannel libcurl into $(WINDOWS_DIR)/curl (kept in ~/.cache/lomars/curl as the Linux ones);
# `windows-probe` builds tools/windows-probe against it and uploads with it, under wine, to the local
# storage server; `windows-stop` ends the wine server that scripts/wine-run keeps running.
WINDOWS_DIR ?= $(BUILD_DIR)/windows
WINDOWS_DEPS = g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
  libz-mingw-w64-dev wine64 wine64-preloader dpkg-dev ccache zip unzip
.PHONY: windows windows-deps windows-curl windows-probe windows-stop

# lomars.exe for Windows x86_64, static (it needs no DLL beyond Windows' own), stripped into
# $(WINDOWS_DIR)/lomars.exe, and its archive lomars-VERSION-windows-x86_64.zip beside it; built in
# $(WINDOWS_DIR)/cmake with the mingw-w64 toolchain file (where the unstripped one stays).
windows: deps windows-curl
	@cmake -S . -B $(WINDOWS_DIR)/cmake $(CMAKE_FLAGS) -DLOMARS_BUILD_TESTS=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DLOMARS_WINDOWS_CURL=$(abspath $(WINDOWS_DIR))/curl >/dev/null
	@cmake --build $(WINDOWS_DIR)/cmake -j $(JOBS) --target lomars
	@cp $(WINDOWS_DIR)/cmake/lomars.exe $(WINDOWS_DIR)/lomars.exe
	@scripts/windows-archive $(WINDOWS_DIR)

windows-deps:
	@scripts/need $(WINDOWS_DEPS)

windows-curl: windows-deps
	@scripts/windows-curl $(WINDOWS_DIR)

windows-probe: windows-curl configure
	@$(BUILD_TARGETS) lomars-storage-server
	@scripts/windows-probe $(BUILD_DIR) $(WINDOWS_DIR)

windows-stop:
	@scripts/wine-run --stop

# The Windows layer's own tests, then the whole test suite against $(WINDOWS_DIR)/lomars.exe, under
# wine (docs/windows.md, "The suite under wine"), with the Windows helper program that its Windows-only
# tests run beside the tool.
.PHONY: windows-check
windows-check: windows configure
	@$(BUILD_TARGETS) lomars_tests lomars-storage-server chaos_tests
	@cmake --build $(WINDOWS_DIR)/cmake -j $(JOBS) --target lomars-file-holder lomars_windows_tests
	@scripts/windows-check $(BUILD_DIR) $(WINDOWS_DIR)

# Both portable binaries, x86_64 and aarch64, which the image and the rpms hold.
.PHONY: portables
portables:
	@$(MAKE) --no-print-directory portable ARCH=x86_64
	@$(MAKE) --no-print-directory portable ARCH=aarch64

# The container image (docs/containers.md): linux/amd64 and linux/arm64 under one index, made from the
# two portable binaries (built here unless they are), busybox-static and ca-certificates of each
# architecture, written into $(IMAGE_DIR) as lomars-VERSION.oci.tar and, for `docker load`,
# lomars-VERSION-linux-ARCH.docker.tar. `image-check` checks the archives and a second build, runs the
# image in podman against the local storage server beside the binary itself, the arm64 image under
# qemu, and the README's recipes for many machines as podman containers.
IMAGE_DIR ?= $(BUILD_DIR)/image
# The project's address, as the image's source label and the rpm's URL name it.
SOURCE_URL ?= https://lomars.invalid/source
# Building needs python3 (scripts/image-layout) and qemu (the arm64 busybox lists its applets); only
# the check runs containers (podman, runc) and reads the recipes (python3-yaml).
IMAGE_DEPS = python3 qemu-user-static
IMAGE_CHECK_DEPS = podman runc python3 python3-yaml qemu-user-static
.PHONY: image image-deps image-check image-check-deps

image: image-deps portables
	@scripts/build-image $(IMAGE_DIR) $(PORTABLE_DIR) $(SOURCE_URL)

image-deps:
	@scripts/need $(IMAGE_DEPS)

image-check-deps:
	@scripts/need $(IMAGE_CHECK_DEPS)

image-check: image-check-deps image configure
	@$(BUILD_TARGETS) lomars-storage-server
	@scripts/image-check $(BUILD_DIR) $(IMAGE_DIR) $(PORTABLE_DIR) $(SOURCE_URL)
	@scripts/recipe-check $(BUILD_DIR) $(IMAGE_DIR)

# The rpm packages lomars-VERSION-1.x86_64.rpm and .aarch64.rpm in $(RPM_DIR), from the two portable
# binaries (docs/containers.md). `rpm-check` checks them with rpmlint, a second build, and installs each
# with rpm --root into an empty root, where the x86_64 one uploads to the local storage server.
RPM_DIR ?= $(BUILD_DIR)/rpm
# rpmbuild builds them; rpmlint, man and the arm64 emulator are the check's.
RPM_DEPS = rpm
RPM_CHECK_DEPS = rpm rpmlint man-db qemu-user-static
.PHONY: rpm rpm-deps rpm-check rpm-check-deps

rpm: rpm-deps portables
	@scripts/build-rpm $(RPM_DIR) $(PORTABLE_DIR) $(SOURCE_URL)

rpm-deps:
	@scripts/need $(RPM_DEPS)

rpm-check-deps:
	@scripts/need $(RPM_CHECK_DEPS)

rpm-check: rpm-check-deps rpm configure
	@$(BUILD_TARGETS) lomars-storage-server
	@scripts/rpm-check $(BUILD_DIR) $(RPM_DIR) $(PORTABLE_DIR) $(SOURCE_URL)

# What the jobs that CI runs in the background need (.ci/run): installed in one apt run before they
# start, as two apt runs at once fail on apt's lock. The lists are the targets' own.
.PHONY: ci-deps
ci-deps:
	@scripts/need $(sort $(PORTABLE_LIBS) dpkg-dev crossbuild-essential-$(DEBIAN_ARCH_aarch64) \
	  $(FUZZ_DEPS) $(WINDOWS_DEPS) $(IMAGE_DEPS) $(IMAGE_CHECK_DEPS) $(RPM_DEPS) \
	  $(RPM_CHECK_DEPS) debootstrap)
