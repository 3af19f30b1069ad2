# The layers of src/, enforced by the build: each library and program compiles against an include
# root of its own, made in the build tree, that holds symbolic links to only the folders (and, in
# platform/, the headers) it may use.  An include of anything else is not found, and so is a
# build error.  The tests, tools/ and bench/ may include every layer: their root is src/ itself.
#
# The order: platform (kvot_platform; kvot_ansi, kvot_curses and kvot_ui each use only
# kvot_platform), shared, msgbase, then the programs' folders, which never use each other.  A
# root holds exactly what its target links, so that what compiles also links.

# The warnings of every target of ours, compiled from our sources only (not GoogleTest's).
add_library(kvot_warnings INTERFACE)
target_compile_options(kvot_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(KVOT_WERROR)
  target_compile_options(kvot_warnings INTERFACE -Werror)
endif()
# GCC 12 at -O3 inlines std::string's operator+ and append far enough to see a memcpy whose
# length it cannot bound, and warns that source and destination may overlap (GCC bug 105651,
# a false positive of GCC 12 only).  Only that compiler's -O3 build is spared the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kvot_warnings INTERFACE $<$<CONFIG:Release>:-Wno-restrict>)
endif()

set(KVOT_INCLUDE_ROOTS ${PROJECT_BINARY_DIR}/include_roots)

# kvot_include_root(<target> <path>...): the target's include root, made afresh at each
# configure, with a link for each path, named as it is under src/: a folder ("shared",
# "platform/ui") or a header ("platform/file.h").  PRIVATE, so that each dependent's own root
# decides what it sees.
function(kvot_include_root target)
  set(root ${KVOT_INCLUDE_ROOTS}/${target})
  file(REMOVE_RECURSE ${root})  # removes the links, never what they point to
  foreach(path ${ARGN})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/${path})
      message(FATAL_ERROR "The include root of ${target} names src/${path}, which does not exist")
    endif()
    get_filename_component(folder ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
  set_target_properties(${target} PROPERTIES KVOT_INCLUDE_ROOT ${root})
endfunction()

# The targets made in a directory and in the directories below it.
function(kvot_targets_below directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    kvot_targets_below(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once, after every target is made: the roots of src/'s targets, src/ for the others, and
# the warnings for all.  A target of src/ without a root of its own stops the configure.
function(kvot_enforce_layers)
  # platform/ holds four libraries: the backends' headers are theirs, the rest kvot_platform's.
  set(ansi platform/ansi_renderer.h)
  set(curses platform/curses_terminal.h platform/key_decoder.h)
  set(ui platform/ui)
  file(GLOB platform RELATIVE ${PROJECT_SOURCE_DIR}/src CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/platform/*.h)
  list(REMOVE_ITEM platform ${ansi} ${curses})

  kvot_include_root(kvot_platform ${platform})
  kvot_include_root(kvot_ansi ${platform} ${ansi})
  kvot_include_root(kvot_curses ${platform} ${curses})
  kvot_include_root(kvot_ui ${platform} ${ui})
  kvot_include_root(kvot_shared ${platform} shared)
  kvot_include_root(kvot_msgbase ${platform} msgbase)
  kvot_include_root(kvot_maintenance ${platform} shared msgbase maintenance)
  kvot_include_root(ztk ${platform} ${ansi} shared msgbase maintenance)
  kvot_include_root(kvot_message_reader ${platform} msgbase message_reader)
  kvot_include_root(kvotmsg ${platform} msgbase message_reader)
  kvot_include_root(kvot_poll_viewer ${platform} shared poll_viewer)
  kvot_include_root(kvotpoll ${platform} shared poll_viewer)
  kvot_include_root(kvot_editor ${platform} ${ui} shared msgbase config_editor)
  kvot_include_root(kvotcfg ${platform} ${ui} ${curses} shared msgbase config_editor)

  kvot_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    target_link_libraries(${target} PRIVATE kvot_warnings)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(root ${target} KVOT_INCLUDE_ROOT)
    if(source_dir MATCHES "^${PROJECT_SOURCE_DIR}/src(/|$)")
      if(NOT root)
        message(FATAL_ERROR "${target} has no include root: give it one in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
      endif()
    elseif(NOT root)
      target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    endif()
  endforeach()
endfunction()
