# ---- The door kit, installed -----------------------------------------------------------------
# Every layer below the application is the door kit: "cmake --install" puts its libraries
# (libdoorkit_platform.a ... libdoorkit_interact.a), its headers (include/doorkit/<layer>/, the
# tree the sources include from: #include "interact/door_main.h"), a CMake package
# (find_package(doorkit) gives doorkit::doorkit and doorkit::<layer>) and a pkg-config file
# (doorkit.pc). The console module in lib/doorkit/ is the door's (its install rule, its package):
# a door built against the installed kit is told that folder (DOORKIT_CONSOLE_MODULE_DIR, see
# interact/door_main.h), so it finds the module wherever the door itself is put; the kit's CMake
# package asks for that folder, so the kit goes beside the door (the Debian libdoorkit-dev package
# depends on quotar of the same version).
# The kit is a component of its own that a plain install and the door's package leave out:
#   cmake --install BUILD [--prefix DIR]                          (the door and its console module)
#   cmake --install BUILD --component doorkit_dev [--prefix DIR]  (the kit)
include(CMakePackageConfigHelpers)

set(DOORKIT_VERSION 1.0.0)
set(DOORKIT_LAYERS platform session dropfiles output runtime interact)
set(DOORKIT_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/doorkit)
set(DOORKIT_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/doorkit)
set(DOORKIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/doorkit)

set(DOORKIT_LIBS "")
foreach(layer ${DOORKIT_LAYERS})
  set(target door_${layer})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${layer})
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${DOORKIT_INCLUDE_DIR}>)
  else()
    set_target_properties(${target} PROPERTIES OUTPUT_NAME doorkit_${layer})
    target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${DOORKIT_INCLUDE_DIR}>)
    list(PREPEND DOORKIT_LIBS -ldoorkit_${layer})
  endif()
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${layer}/ DESTINATION ${DOORKIT_INCLUDE_DIR}/${layer} COMPONENT doorkit_dev EXCLUDE_FROM_ALL
          FILES_MATCHING PATTERN "*.h" PATTERN "curses" EXCLUDE)
endforeach()
# A kit built with the sanitizers needs them at the door's link too.
if(DOOR_SANITIZE)
  target_link_options(door_platform INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
  set(DOORKIT_PC_SANITIZE "-fsanitize=address,undefined")
endif()
target_compile_features(door_platform INTERFACE cxx_std_20)

install(TARGETS door_platform door_session door_dropfiles door_output door_runtime
                door_interact
        EXPORT doorkitTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT doorkit_dev EXCLUDE_FROM_ALL)
install(EXPORT doorkitTargets NAMESPACE doorkit:: DESTINATION ${DOORKIT_CMAKE_DIR} COMPONENT doorkit_dev EXCLUDE_FROM_ALL)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/doorkitConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/doorkit/doorkitConfig.cmake
                              INSTALL_DESTINATION ${DOORKIT_CMAKE_DIR}
                              PATH_VARS DOORKIT_MODULE_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/doorkit/doorkitConfigVersion.cmake
                                 VERSION ${DOORKIT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/doorkit/doorkitConfig.cmake ${CMAKE_BINARY_DIR}/doorkit/doorkitConfigVersion.cmake
        DESTINATION ${DOORKIT_CMAKE_DIR} COMPONENT doorkit_dev EXCLUDE_FROM_ALL)

# pkg-config: the prefix found from the .pc file's own folder, so an installed tree can move.
file(RELATIVE_PATH DOORKIT_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" DOORKIT_PC_TO_PREFIX "${DOORKIT_PC_TO_PREFIX}")
string(REPLACE ";" " " DOORKIT_PC_LIBS "${DOORKIT_LIBS}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/doorkit.pc.in ${CMAKE_BINARY_DIR}/doorkit/doorkit.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/doorkit/doorkit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT doorkit_dev EXCLUDE_FROM_ALL)

# The dev package's own documents: its copyright file and changelog, and the example door.
set(DOORKIT_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libdoorkit-dev)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${DOORKIT_DOC_DIR} COMPONENT doorkit_dev EXCLUDE_FROM_ALL)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/wall/ DESTINATION ${DOORKIT_DOC_DIR}/examples/wall
        COMPONENT doorkit_dev EXCLUDE_FROM_ALL
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
