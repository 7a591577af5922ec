# Rooms: every library (and every test program) reaches the headers of its own folder and of the
# targets it links, and no others, so that an include that breaks the layering fails to build.
#
# A target's include folder, in the build tree, holds one link named by its room's path (say
# "demod", or "tests/support") to the room's folder, so that "demod/pixel_stream.h" is found by
# tulma_demod and by what links it, and "frontend/..." is not.

# tulma_room(TARGET [ROOM path]): the room is the current source folder unless ROOM names
# another, relative to the top of the tree. A library exposes it to its users; a program keeps
# it to itself.
function(tulma_room target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ROOM" "")
  if(NOT arg_ROOM)
    file(RELATIVE_PATH arg_ROOM ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(include_folder ${PROJECT_BINARY_DIR}/rooms/${target})
  get_filename_component(link_parent ${include_folder}/${arg_ROOM} DIRECTORY)
  file(MAKE_DIRECTORY ${link_parent})
  # Made once: the tests configure this tree again while others compile against its rooms, and
  # a link made anew is missing for a moment.
  set(link ${include_folder}/${arg_ROOM})
  set(points_to)
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} points_to)
  endif()
  if(NOT points_to STREQUAL "${PROJECT_SOURCE_DIR}/${arg_ROOM}")
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${arg_ROOM} ${link} SYMBOLIC)
  endif()
  # Kept for docs/architecture.md's check (tests/layering/), which lists the rooms and their links.
  set_property(TARGET ${target} PROPERTY TULMA_ROOM ${arg_ROOM})
  set_property(GLOBAL APPEND PROPERTY TULMA_ROOM_TARGETS ${target})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${include_folder})
  elseif(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${include_folder})
  else()
    target_include_directories(${target} PUBLIC ${include_folder})
  endif()
endfunction()

# tulma_own_and_exposed(TARGET PROPERTY OUT): the target's PROPERTY (what it uses itself) and its
# INTERFACE_PROPERTY (what it gives its users) in one list; an interface library has the second
# alone. An unset one is PROPERTY-NOTFOUND.
function(tulma_own_and_exposed target property out)
  get_target_property(type ${target} TYPE)
  set(own)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own ${target} ${property})
  endif()
  get_target_property(exposed ${target} INTERFACE_${property})
  set(${out} ${own} ${exposed} PARENT_SCOPE)
endfunction()

# Fails the configuration when a target of the tree reaches the headers of the whole tree: it
# must name its room with tulma_room() instead.
function(tulma_check_rooms)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "UTILITY")
        continue()
      endif()
      tulma_own_and_exposed(${target} INCLUDE_DIRECTORIES reached)
      foreach(directory IN LISTS reached)
        get_filename_component(directory "${directory}" ABSOLUTE)
        if(directory STREQUAL PROJECT_SOURCE_DIR)
          message(FATAL_ERROR "${target} includes from the top of the tree, which lets it reach every "
                              "room: give it its own with tulma_room(${target}) (cmake/Rooms.cmake)")
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
