# add_layer(<folder> [USES <layer>...] [LIBRARIES <library>...])
#
# Makes the sources under <folder> an object library of that name. Objects, unlike the members of a
# static library, are all linked, so registrations made at load survive.
#
# A layer's headers are reached through an include root that holds nothing but a link to its folder.
# Including a header of a layer that USES does not lead to is therefore a compile error.
function(add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "USES;LIBRARIES")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${name}/*.cpp)

  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${name} ${root}/${name} SYMBOLIC)

  add_library(${name} OBJECT ${sources})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${ARG_USES} ${ARG_LIBRARIES})
endfunction()
