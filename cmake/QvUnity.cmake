# Unity builds for the project's own targets.
#
# A unity build compiles a target's sources a few at a time as one unit, so
# the Qt, QCoro and GoogleTest headers and the templates they share are
# compiled once per batch instead of once per source. Off for everyday builds
# (an edit recompiles its whole batch); CI's test script turns it on.
# The sources Qt generates for a QML module are compiled apart.
#
# Precompiled headers were measured too and lost: GCC's precompiled header
# of those headers is about 130 MB, and loading it cost nearly what parsing
# saved, before the time to make one per target.

option(QV_UNITY "Compile each target's own sources in batches" OFF)
# Sixteen sources a batch took 11 to 13 % less compiler time than eight in
# both of the test script's passes, on two cores; thirty-two took another 5 %
# off the sanitizer pass's build and 10 % off the clang-tidy gate, which runs
# a batch at a time (54 runs instead of 62). Most targets have fewer sources
# than that, so larger batches change little more. No batch of either pass
# clashes in its names.
set(QV_UNITY_BATCH 32 CACHE STRING "Sources per batch of a unity build")

# Marks a target as one of ours; qv_apply_unity() visits the marked ones once
# every target exists.
function(qv_mark_unity target)
  set_property(GLOBAL APPEND PROPERTY QV_UNITY_TARGETS ${target})
endfunction()

function(qv_apply_unity)
  if(NOT QV_UNITY)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY QV_UNITY_TARGETS)
  foreach(target IN LISTS targets)
    # A QML module's generated sources (type registrations, the cache
    # loaders, resources) stay apart: they define the same names in every
    # module. Its own sources are batched like any other target's.
    get_target_property(qml_uri ${target} QT_QML_MODULE_URI)
    if(qml_uri)
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" generated)
        if(generated)
          set_source_files_properties(${source} TARGET_DIRECTORY ${target}
            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endif()
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QV_UNITY_BATCH})
    # GCC takes a type of an unnamed namespace in an included source for one
    # of a header, and warns when a coroutine frame holds it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endforeach()
endfunction()

# Our QML modules' ahead-of-time compilation: byte code only, unless
# QV_QML_NATIVE_CODE asks for the C++ too.
function(qv_apply_qml_compilation)
  if(QV_QML_NATIVE_CODE)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY QV_UNITY_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(qml_uri ${target} QT_QML_MODULE_URI)
    if(qml_uri)
      set_property(TARGET ${target} APPEND PROPERTY QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
    endif()
  endforeach()
endfunction()
