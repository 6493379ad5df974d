# The two set-up commands: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= 2

.PHONY: run test deps build sanitize fuzz clean

run: build
	cd $(BUILD)/game && ./tippy-toppy-blasty

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON
	cmake --build $(BUILD)-asan -j$(JOBS)
	cd $(BUILD)-asan && ctest --output-on-failure -j$(JOBS)

# libFuzzer over every reader of outside data; FUZZ_SECONDS per harness (default 60).
fuzz:
	./scripts/install-deps.sh --fuzz
	./scripts/fuzz.sh

clean:
	rm -rf $(BUILD) $(BUILD)-asan build-fuzz
