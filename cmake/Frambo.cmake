# Shared build rules. Each folder of a deliverable is a static module of its
# own, so its tests link only what they exercise and build without the rest.

if(CMAKE_BUILD_TYPE STREQUAL "Release" OR CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  # Release with assertions: a broken invariant must stop the program in CI.
  string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
  string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
endif()

# Qt defines QT_NO_DEBUG outside Debug builds, which compiles Q_ASSERT out;
# release builds keep their assertions.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-UQT_NO_DEBUG)
endif()

# lld links the test programs several times faster than BFD ld.
if(CMAKE_CXX_COMPILER_ID MATCHES Clang)
  add_link_options(-fuse-ld=lld)
endif()

# Every file is compiled for threads, so all of them can share the
# precompiled headers (clang refuses one built with another -pthread).
add_compile_options(-pthread)
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Werror=return-type)
# glib headers use "signals" as a name; Qt code spells Q_SIGNALS and Q_EMIT.
add_compile_definitions(QT_NO_KEYWORDS)

if(FRAMBO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# frambo_precompile(<target> [TEST] [OWN])
# The precompiled headers (cmake/precompiled*.h) for every C++ file of
# <target>; TEST adds the test frameworks'. Targets share one compiled header
# per kind (a library's -fPIC or a test program's -fPIE), made by
# frambo_pch_library and frambo_pch_test; OWN compiles one of the target's
# own, for a target whose macros differ from the shared one's
# (QT_TESTCASE_BUILDDIR names the target's folder).
function(frambo_precompile target)
  cmake_parse_arguments(P "TEST;OWN" "" "" ${ARGN})
  set(shared frambo_pch_library)
  set(header "${PROJECT_SOURCE_DIR}/cmake/precompiled.h")
  if(P_TEST)
    set(shared frambo_pch_test)
    set(header "${PROJECT_SOURCE_DIR}/cmake/precompiled_test.h")
  endif()
  if(P_OWN OR NOT TARGET ${shared} OR target STREQUAL shared)
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  else()
    target_precompile_headers(${target} REUSE_FROM ${shared})
  endif()
endfunction()

# The shared precompiled header of the library modules. Macros a module adds
# (QT_NETWORK_LIB, its own definitions) may come on top; none may differ.
function(frambo_pch_library)
  add_library(frambo_pch_library STATIC "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  target_link_libraries(frambo_pch_library PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets QCoro6::Core
    nlohmann_json::nlohmann_json)
  frambo_precompile(frambo_pch_library)
endfunction()

# frambo_module(<target> <folder> [DEPS <targets>...])
# A static, position-independent library of every .cpp below <folder>.
function(frambo_module target folder)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${target} STATIC ${sources})
  if(NOT sources)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  target_link_libraries(${target} PUBLIC ${M_DEPS})
  frambo_precompile(${target})
endfunction()

# frambo_test(<name> <folder> [DEPS <targets>...] [LABELS <labels>...])
# One GoogleTest program of every .cpp in tests/<folder>.
function(frambo_test name folder)
  cmake_parse_arguments(T "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE frambo_test_support ${T_DEPS})
  frambo_precompile(${name} TEST)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600)
endfunction()
