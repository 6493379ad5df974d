# The two set-up commands: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= 2
FUZZ_SECONDS ?= 60

PREFIX ?= /usr/local

.PHONY: run test deps build web web-deps serve-web web-test hardened fuzz fuzz-build soak clean install install-built uninstall deb

run: build
	cd $(BUILD)/game && ./tippy-toppy-blasty

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

# Both games for the browser in build-web/<game>/, each a folder a static host serves as it is. The
# libraries come from Debian's sources (scripts/web-deps.sh, cached per version); the assets are the
# desktop build's.
WEB ?= build-web
web: web-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS) --target assets
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB)/cmake -DCMAKE_BUILD_TYPE=Release \
	  -DFRIBBLEWORKS_WEB_DEPS=$(CURDIR)/$(WEB)/deps -DFRIBBLEWORKS_WEB_ASSETS=$(CURDIR)/$(BUILD)/game
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB)/cmake -j$(JOBS)
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB)/cmake-threads -DCMAKE_BUILD_TYPE=Release -DFRIBBLEWORKS_WEB_THREADS=ON \
	  -DFRIBBLEWORKS_WEB_DEPS=$(CURDIR)/$(WEB)/deps-threads -DFRIBBLEWORKS_WEB_ASSETS=$(CURDIR)/$(BUILD)/game
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB)/cmake-threads -j$(JOBS)

web-deps:
	./scripts/install-deps.sh --web
	JOBS=$(JOBS) ./scripts/web-deps.sh $(WEB)/deps
	JOBS=$(JOBS) ./scripts/web-deps.sh --threads $(WEB)/deps-threads

# build-web/ on http://127.0.0.1:8000/ (PORT), e.g. http://127.0.0.1:8000/tippy-toppy-blasty/.
PORT ?= 8000
serve-web: web
	./scripts/serve-web.py --port $(PORT) $(WEB)

# Both games played in headless Chromium, served from build-web/ on 127.0.0.1; the title is held
# against the desktop game's, and the example posts a game to the score server on another port.
# Then the score server's pages, as a phone and a desktop show them.
web-test: web
	cmake --build $(BUILD) -j$(JOBS) --target tippy-toppy-blasty fribbleworks-scored
	./scripts/web-test.sh $(WEB) $(BUILD)

# Not in CI: a child saving both files is killed at random moments until each save was cut short
# SOAK_KILLS times; every file left must be whole.
SOAK_KILLS ?= 1000
soak: build
	$(BUILD)/tests/soak-saves $(SOAK_KILLS)

# One clang build with AddressSanitizer and UndefinedBehaviorSanitizer: the whole suite, then
# every fuzz harness for FUZZ_SECONDS.
hardened: fuzz-build
	cd build-fuzz && ctest --output-on-failure -j$(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) ./scripts/fuzz.sh

# Every fuzz harness for FUZZ_SECONDS (60 by default) from the seed corpus.
fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) ./scripts/fuzz.sh

fuzz-build:
	./scripts/install-deps.sh --fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DFUZZ=ON
	cmake --build build-fuzz -j$(JOBS)

# The game and the framework's SDK (headers, libraries, CMake package, pkg-config file, asset
# generator), the executables stripped; `cmake --install build --component sdk` (or `game`) installs
# one of them alone. DESTDIR, when set, is put before every installed path (staging, packaging).
install: build
	$(MAKE) --no-print-directory install-built

# The same from what the build tree already holds, without building first.
install-built:
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# Removes what the last install from this build tree put in place, and the folders of its own it
# leaves empty; the same DESTDIR as the install's (CMake's list of installed files leaves it out).
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "Nothing was installed from $(BUILD)."; exit 1; }
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt | xargs -d '\n' rm -f
	-sed 's|^|$(DESTDIR)$(PREFIX)/|' $(BUILD)/install_folders.txt | \
	  xargs -d '\n' -I{} find {} -depth -type d -empty -delete 2>/dev/null
	rm -f $(BUILD)/install_manifest.txt

# The Debian packages as a distribution builds them, from a clean copy of the tracked files, the
# suite left out (DEB_BUILD_OPTIONS=nocheck; `make test` runs it); checked by lintian, installed
# into a scratch root, played there and purged. They are left in $(BUILD)/deb/.
deb: deps
	./scripts/build-deb.sh $(BUILD)/deb

clean:
	rm -rf $(BUILD) build-fuzz $(WEB)
