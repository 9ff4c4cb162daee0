# Project-wide compiler settings and helpers shared by every folder.

# Warnings are fatal everywhere; -ffast-math is never used: the gains and filters depend on IEEE arithmetic.
# No contraction into fused multiply-adds either: the results must stay bit-exact on every processor.
add_compile_options(-Wall -Wextra -Werror -fno-fast-math -ffp-contract=off)

# GCC 12 reports overlapping copies inside std::string's own inlined code once it optimises (known
# false positives of its -Wrestrict): they stay warnings there, every other warning stays fatal.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-error=restrict)
endif()

if(ORBIVOX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(ORBIVOX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ORBIVOX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ORBIVOX_SANITIZE must be empty, address or thread")
endif()

# The product's identity, one header made from the project's version, visible to every target.
configure_file(${CMAKE_CURRENT_LIST_DIR}/orbivox_identity.h.in ${PROJECT_BINARY_DIR}/generated/orbivox_identity.h
               @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)

find_package(GTest REQUIRED)
include(GoogleTest)

# orbivox_add_test(NAME SOURCES ... [LIBS ...] [PROPERTIES ...])
# Builds one GoogleTest executable and registers every test case with CTest (with the given CTest
# properties). A source that defines main replaces GoogleTest's.
function(orbivox_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name} ${ARG_PROPERTIES})
endfunction()
