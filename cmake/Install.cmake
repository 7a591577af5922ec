# What `cmake --install` puts under the prefix: the four tools in bin/, their manual pages in
# share/man/man1/ and the terms of use in share/doc/tulma/copyright, where Debian keeps them.
# Nothing else is installed: no test or benchmark program, no library.
include(GNUInstallDirs)

install(TARGETS tulma tulma-synth tulma-png tulma-decode RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/COPYRIGHT DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
add_subdirectory(man)

# The install and the package run the same install scripts, which write the build folder's
# install_manifest.txt: the tests that run them take turns.
# The packaging tests check the build and not the code: the sanitizer build leaves them out.
if(TULMA_BUILD_TESTS AND NOT TULMA_SANITIZED)
  add_test(NAME Install.ToolsAndPagesOnly
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_install.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR})
  set_tests_properties(Install.ToolsAndPagesOnly PROPERTIES
                       TIMEOUT 120 RESOURCE_LOCK tulma_install_scripts)
  tulma_test_kind(packaging Install.ToolsAndPagesOnly)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)

# The build for users who want only the tools. It builds the whole tree again, so the sanitizer
# build, which checks the code and not the build, leaves it out.
if(TULMA_BUILD_TESTS AND NOT TULMA_SANITIZED)
  add_test(NAME ToolsOnlyBuild.ConfiguresAndBuildsWithoutTestPackages
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_tools_only_build.sh ${CMAKE_COMMAND} ${PROJECT_SOURCE_DIR})
  set_tests_properties(ToolsOnlyBuild.ConfiguresAndBuildsWithoutTestPackages PROPERTIES TIMEOUT 600)
  tulma_test_kind(packaging ToolsOnlyBuild.ConfiguresAndBuildsWithoutTestPackages)
endif()
