# Build rules shared by every library and test.
#
# KV_TARGET is native (unit tests and fuzzers under ASan/UBSan), win32 or win64
# (the DLLs, stand-ins and Wine tests).

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

if(NOT DEFINED KV_DIST_ROOT)
    set(KV_DIST_ROOT ${CMAKE_SOURCE_DIR}/dist)
endif()
set(KV_DIST_DIR ${KV_DIST_ROOT}/${KV_TARGET})
set(KV_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${KV_BIN_DIR})

set(KV_WARNINGS -Wall -Wextra -Werror)
set(KV_GTEST_DIR /usr/src/googletest)

if(KV_TARGET STREQUAL "native")
    set(KV_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(-g)
else()
    set(KV_WINDOWS ON)
    add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
    set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 1252")
    enable_language(RC)
    if(NOT DEFINED KV_WINEPREFIX)
        set(KV_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
    endif()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/testkit/wine-run --prefix ${KV_WINEPREFIX})
    # Only Windows system DLLs may be imported.
    add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# The Windows form of a path on this machine, as Wine sees it (drive Z:).
function(kv_wine_path out path)
    string(REPLACE "/" "\\\\" p "${path}")
    set(${out} "Z:${p}" PARENT_SCOPE)
endfunction()
kv_wine_path(KV_DIST_DIR_W "${KV_DIST_DIR}")
kv_wine_path(KV_SOURCE_DIR_W "${CMAKE_SOURCE_DIR}")

set(_kv_gtest_ready OFF)
macro(kv_need_gtest)
    if(NOT _kv_gtest_ready AND NOT TARGET gtest)
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
        set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
        add_subdirectory(${KV_GTEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
        if(KV_TARGET STREQUAL "native")
            target_compile_options(gtest PRIVATE ${KV_SANITIZE})
            target_compile_options(gtest_main PRIVATE ${KV_SANITIZE})
        endif()
        set(_kv_gtest_ready ON)
    endif()
endmacro()
include(GoogleTest)

# kv_add_dll(NAME <name> SOURCES ... [DEF file] [LIBS ...])
# A Windows DLL, statically linked, copied to dist/<target>/<name>.dll.
function(kv_add_dll)
    cmake_parse_arguments(A "" "NAME;DEF" "SOURCES;LIBS" ${ARGN})
    add_library(${A_NAME} SHARED ${A_SOURCES})
    set_target_properties(${A_NAME} PROPERTIES PREFIX "" OUTPUT_NAME ${A_NAME}
        RUNTIME_OUTPUT_DIRECTORY ${KV_DIST_DIR})
    target_compile_options(${A_NAME} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${KV_WARNINGS}>)
    target_include_directories(${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
    if(A_DEF)
        target_sources(${A_NAME} PRIVATE ${A_DEF})
        target_link_options(${A_NAME} PRIVATE -Wl,--enable-stdcall-fixup)
    endif()
    target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
endfunction()

# kv_add_exe(NAME <name> SOURCES ... [LIBS ...] [GUI])
# A Windows program (stand-in or tool) in the build tree's bin/.
function(kv_add_exe)
    cmake_parse_arguments(A "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${A_NAME} ${A_SOURCES})
    target_compile_options(${A_NAME} PRIVATE ${KV_WARNINGS})
    target_include_directories(${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
    if(A_GUI)
        target_link_options(${A_NAME} PRIVATE -mwindows)
    endif()
endfunction()

# kv_add_test(NAME <name> SOURCES ... [LIBS ...] [DEPENDS targets...] [LOCK resource...] [TIMEOUT s])
# A GoogleTest program. Native: built with ASan/UBSan. Windows: run under Wine
# through testkit/wine-run. LOCK serialises tests that share the desktop's
# broadcasts or the prefix's registry.
function(kv_add_test)
    cmake_parse_arguments(A "" "NAME;TIMEOUT" "SOURCES;LIBS;DEPENDS;LOCK" ${ARGN})
    kv_need_gtest()
    add_executable(${A_NAME} ${A_SOURCES})
    target_compile_options(${A_NAME} PRIVATE ${KV_WARNINGS})
    target_include_directories(${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} gtest gtest_main)
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 120)
    endif()
    set(props TIMEOUT ${A_TIMEOUT})
    if(A_LOCK)
        list(JOIN A_LOCK ";" locks)
        list(APPEND props RESOURCE_LOCK "${locks}")
    endif()
    if(KV_TARGET STREQUAL "native")
        target_compile_options(${A_NAME} PRIVATE ${KV_SANITIZE})
        target_link_options(${A_NAME} PRIVATE ${KV_SANITIZE})
    else()
        target_compile_definitions(${A_NAME} PRIVATE
            KV_DIST_DIR="${KV_DIST_DIR_W}" KV_SOURCE_DIR="${KV_SOURCE_DIR_W}")
    endif()
    if(A_DEPENDS)
        add_dependencies(${A_NAME} ${A_DEPENDS})
    endif()
    gtest_discover_tests(${A_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        TEST_PREFIX "${KV_TARGET}." PROPERTIES ${props})
endfunction()

# kv_add_fuzzer(NAME <name> SOURCES ... CORPUS <dir>)
# Native only: a libFuzzer target; ctest replays the seed corpus and fuzzes
# for a short, bounded run.
function(kv_add_fuzzer)
    cmake_parse_arguments(A "" "NAME;CORPUS" "SOURCES" ${ARGN})
    if(NOT KV_TARGET STREQUAL "native" OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        return()
    endif()
    add_executable(${A_NAME} ${A_SOURCES})
    target_include_directories(${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(${A_NAME} PRIVATE ${KV_WARNINGS} -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
    target_link_options(${A_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    # New inputs go to the build tree; the seed corpus is only read.
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}.corpus)
    file(MAKE_DIRECTORY ${out})
    add_test(NAME native.fuzz.${A_NAME}
        COMMAND ${A_NAME} -runs=20000 -max_total_time=20 -seed=1 ${out} ${A_CORPUS})
    set_tests_properties(native.fuzz.${A_NAME} PROPERTIES TIMEOUT 120)
endfunction()
