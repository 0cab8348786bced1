# make        install what is missing, build every library to dist/
# make check  the same, then run every test (native and under Wine)
# make bench  the same, then run the benchmarks under Wine
# BUILD=dir DIST=dir SUBDIRS="a b" build elsewhere, or only some folders.
BUILD   ?= build
JOBS    ?= $(shell nproc)
DIST    ?= dist
SUBDIRS ?=
PREFIX  := $(abspath $(BUILD))/wine-prefix
CONFIG  := -DKV_DIST_ROOT=$(abspath $(DIST)) "-DKV_SUBDIRS=$(SUBDIRS)"
TREES   := native win32 win64

.PHONY: all deps configure check bench clean
all: configure
	@for t in $(TREES); do cmake --build $(BUILD)/$$t -j $(JOBS) || exit 1; done

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD)/native -DCMAKE_BUILD_TYPE=Debug $(CONFIG) \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake -S . -B $(BUILD)/win32 -DCMAKE_BUILD_TYPE=Release $(CONFIG) -DKV_WINEPREFIX=$(PREFIX) \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake >/dev/null
	@cmake -S . -B $(BUILD)/win64 -DCMAKE_BUILD_TYPE=Release $(CONFIG) -DKV_WINEPREFIX=$(PREFIX) \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-mingw.cmake >/dev/null
	@printf 'subdirs(%s)\n' "$(TREES)" > $(BUILD)/CTestTestfile.cmake

# One ctest run over the three trees; one wineserver for the whole run.
check: all
	@testkit/wine-prefix $(PREFIX) --start
	@status=0; ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure || status=$$?; \
	    testkit/wine-prefix $(PREFIX) --stop; testkit/wine-prefix $(PREFIX)-win32 --stop; exit $$status

# Benchmarks are run by hand, under the build folder's private prefix:
# make bench [BENCH="title_bench vis_tick_bench"] [BENCH_ARGS=...]
# Native benchmarks (NATIVE_BENCH, scripts that build and run one in the
# folder given) install their own comparison libraries.
BENCH        ?= title_bench vis_tick_bench
BENCH_ARGS   ?=
NATIVE_BENCH ?= page-thumbnail/bench/run
bench: all
	@testkit/wine-prefix $(PREFIX) --start
	@status=0; for b in $(BENCH); do \
	    exe=$(BUILD)/win32/bin/$$b.exe; \
	    if [ ! -f $$exe ]; then echo "$$exe not built (is its folder in SUBDIRS?)"; status=1; continue; fi; \
	    testkit/wine-run --prefix $(PREFIX) $$exe $(BENCH_ARGS) || status=$$?; \
	done; testkit/wine-prefix $(PREFIX) --stop; \
	for s in $(NATIVE_BENCH); do \
	    JOBS=$(JOBS) $$s $(BUILD)/bench-native/$$(basename $$(dirname $$(dirname $$s))) || status=$$?; \
	done; exit $$status

clean:
	rm -rf $(BUILD) dist
