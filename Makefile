# The two commands a newcomer needs: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build install package run demo test tsan fuzz bench format screenshot clean

all: build

deps:
	scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DQUORVI_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

# The real app, its desktop entry, icons and manual page under PREFIX; DESTDIR stages them for a
# packager: make install PREFIX=/usr DESTDIR=/tmp/stage
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package of the same, in the build folder: $(BUILD)/quorvi_<version>-1_<arch>.deb
package: build
	cmake --build $(BUILD) --target package

# The real app. VK_APP_ID, LASTFM_API_KEY and LASTFM_SECRET (on the command line or in the
# environment) reach its build here only: `make build` and `make test` keep what the cache holds.
run: deps
	scripts/run.sh $(BUILD) $(JOBS)

# Quorvi without accounts: the stand-in services (quorvi-sandbox) in the background, and the demo
# app pointed at them. SANDBOX_ARGS go to the sandbox: make demo SANDBOX_ARGS="--vk-hold 20".
demo: build
	scripts/demo.sh $(BUILD) $(SANDBOX_ARGS)

test: build
	scripts/run-tests.sh $(BUILD) -j $(JOBS)

# The core under ThreadSanitizer, running the tests that race readers against writers.
tsan: deps
	cmake -S . -B build-tsan -G Ninja -DQUORVI_WERROR=ON -DQUORVI_GUI=OFF -DQUORVI_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" scripts/run-tests.sh build-tsan -R Concurrency

# The core's readers of outside bytes under libFuzzer with ASan and UBSan (clang), each for
# FUZZ_SECONDS; a crashing input is kept in tests/fuzz/corpus/, which `make test` replays.
FUZZ_SECONDS ?= 30
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUORVI_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)
	scripts/fuzz.sh build-fuzz $(FUZZ_SECONDS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true

screenshot: build
	scripts/screenshot.sh $(BUILD) docs
	scripts/screenshot.sh $(BUILD) docs/ru "" ru_RU.UTF-8

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) build-tsan build-fuzz
