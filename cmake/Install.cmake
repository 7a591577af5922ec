# What `cmake --install` puts under the prefix: the three tools in bin/ and their manual pages
# in share/man/man1/. Nothing else is installed: no test or benchmark program, no library.
include(GNUInstallDirs)

install(TARGETS tulma tulma-synth tulma-png RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
add_subdirectory(man)

# The install and the package run the same install scripts, which write the build folder's
# install_manifest.txt: the tests that run them take turns.
if(TULMA_BUILD_TESTS)
  add_test(NAME Install.ToolsAndPagesOnly
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_install.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR})
  set_tests_properties(Install.ToolsAndPagesOnly PROPERTIES
                       TIMEOUT 120 RESOURCE_LOCK tulma_install_scripts)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
