# kv_make_icon(OUTPUT <file.ico> PICTURE <name> IMAGES <SIZExBITS>...)
# Draws an icon file at build time with the host tool make_icon, e.g.
#   kv_make_icon(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/provider.ico PICTURE player IMAGES 16x8 16x32 32x8 32x32)
# Pictures: see tools/icons/pictures.cpp.
function(kv_make_icon)
    cmake_parse_arguments(A "" "OUTPUT;PICTURE" "IMAGES" ${ARGN})
    set(dir ${CMAKE_SOURCE_DIR}/tools/icons)
    kv_host_tool(NAME make_icon SOURCES ${dir}/make_icon.cpp ${dir}/ico_writer.cpp ${dir}/pictures.cpp)
    add_custom_command(OUTPUT ${A_OUTPUT}
        COMMAND ${make_icon_EXE} ${A_OUTPUT} ${A_PICTURE} ${A_IMAGES}
        DEPENDS ${make_icon_EXE}
        COMMENT "Drawing ${A_OUTPUT}")
endfunction()
