# Top-level entry points: `make run`, `make test`, `make sanitize`, `make bench`.
BUILD ?= build
SAN_BUILD ?= build-sanitize
JOBS ?= 2
ARGS ?=

PACKAGES = build-essential cmake pkg-config libgc-dev libgtest-dev googletest zlib1g-dev libasound2-dev libcurl4-openssl-dev libffi-dev libpng-dev libjpeg62-turbo-dev libgif-dev libfreetype-dev libfontconfig-dev fonts-liberation fonts-dejavu-core
# The console's line editing (loaded at run time on a terminal) and the
# interpreter of the terminal test driver.
CONSOLE_PACKAGES = libedit2 python3
# Real windows: the toolkit behind the display module, and the virtual X
# server the x11 test runs under.
VIEW_PACKAGES = libfltk1.3-dev libx11-dev xvfb xauth
# Peer programs the benchmarks compare against; installed by `make bench` only.
BENCH_PACKAGES = python3 lua5.4 tcl perl time

.PHONY: all deps install-packages build run test sanitize bench clean

all: build

# Installs the system packages the build needs, only those missing.
deps:
	@$(MAKE) --no-print-directory install-packages WANTED="$(PACKAGES) $(CONSOLE_PACKAGES) $(VIEW_PACKAGES)"

install-packages:
	@missing=""; for p in $(WANTED); do \
	    dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	    echo "installing:$$missing"; \
	    SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	    $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

$(BUILD)/Makefile: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j$(JOBS)

run: build
	./$(BUILD)/tovan-view $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOVAN_NO_GC=ON -DTOVAN_SANITIZE=ON
	cmake --build $(SAN_BUILD) -j$(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 TVTEST_TIMEOUT=240 ctest --output-on-failure -j$(JOBS)

bench: build
	@$(MAKE) --no-print-directory install-packages WANTED="$(BENCH_PACKAGES)"
	bench/run.sh $(BUILD)/tovan-view

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
