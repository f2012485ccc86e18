# Precompiled headers: the system headers that most files of a target include, parsed once per
# target instead of once per file (RESBOK_PCH=OFF builds without them).
option(RESBOK_PCH "Precompile the widest headers of each target" ON)
set(RESBOK_PCH_CORE <QByteArray> <QDateTime> <QHash> <QList> <QObject> <QString> <QStringList>
    <algorithm> <array> <cstdint> <functional> <map> <memory> <optional> <string> <vector>)
set(RESBOK_PCH_WIDGETS ${RESBOK_PCH_CORE} <QAbstractTableModel> <QAction> <QCheckBox> <QComboBox>
    <QDialog> <QHeaderView> <QLabel> <QLineEdit> <QMainWindow> <QMenu> <QPainter> <QPushButton>
    <QTableView> <QTimer> <QWidget>)

# Extra compile options for the test programs and their support library only (the sanitizer run
# builds the tests at -O0: their code is thin, and their optimised, instrumented build took longer
# than the program's). Precompiled headers are not used for tests: loading a header image that
# holds GoogleTest and Qt's widgets cost more than it saved there.
set(RESBOK_TEST_COMPILE_OPTIONS "" CACHE STRING "Extra compile options for the test programs")
# Test files compiled together, this many to a batch (a unity build; 0: each on its own). The
# sanitizer run uses it: the files share most of their headers, whose parsing was most of their
# build. A test file whose helpers' names another file also uses keeps them in a namespace of its own.
set(RESBOK_UNITY_TESTS 0 CACHE STRING "Test files compiled together per batch (0: none)")

# Tests of one suite run together in one process, at most this many (1: each in its own).
set(RESBOK_TEST_GROUP_SIZE 8 CACHE STRING "Tests of one suite per test process")

# resbok_precompile(<target> <headers>...)
function(resbok_precompile target)
  if(RESBOK_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# resbok_library(<name> [DEPENDS <targets>...])
# Builds src/<name>/ into the static library resbok_<name> from every .cpp/.h in the folder
# (sub-folders included), so adding a file needs no edit here. Headers are included as
# "<name>/file.h" from the src/ root.
function(resbok_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  add_library(resbok_${name} STATIC ${sources})
  target_include_directories(resbok_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(resbok_${name} PUBLIC ${ARG_DEPENDS})
  if(name STREQUAL "mainwindow")
    # Nearly every file of the main window includes the form's header. Named as the sources name
    # it, found through the include path: an absolute path would be written into the generated
    # header, whose text the compiler cache hashes, so a clone in another folder would miss the
    # precompiled header and every file that uses it.
    resbok_precompile(resbok_${name} ${RESBOK_PCH_WIDGETS} [["mainwindow/main_form.h"]])
  elseif(name MATCHES "^(dialogs|platform)$")
    resbok_precompile(resbok_${name} ${RESBOK_PCH_WIDGETS})
  else()
    resbok_precompile(resbok_${name} ${RESBOK_PCH_CORE})
  endif()
endfunction()

# resbok_test_batches(<target> <sources variable>)
# Replaces the test files in <sources variable> by batch files that include RESBOK_UNITY_TESTS of
# them each. The batches name their files by paths relative to the build folder (CMake's own unity
# build names them by absolute path), so ccache finds a batch compiled in another clone of the
# sources. A file with Q_OBJECT is compiled on its own: moc must see it as a source of the target.
function(resbok_test_batches target sources_var)
  set(kept)
  set(batched)
  foreach(file IN LISTS ${sources_var})
    if(file MATCHES "\\.cpp$")
      file(STRINGS ${file} qobject REGEX "Q_OBJECT" LIMIT_COUNT 1)
      if(NOT qobject)
        list(APPEND batched ${file})
        continue()
      endif()
    endif()
    list(APPEND kept ${file})
  endforeach()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  set(text)
  set(count 0)
  set(batch 0)
  foreach(file IN LISTS batched)
    file(RELATIVE_PATH relative ${folder} ${file})
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL RESBOK_UNITY_TESTS)
      file(CONFIGURE OUTPUT ${folder}/batch_${batch}.cpp CONTENT "${text}")
      list(APPEND kept ${folder}/batch_${batch}.cpp)
      math(EXPR batch "${batch} + 1")
      set(text)
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    file(CONFIGURE OUTPUT ${folder}/batch_${batch}.cpp CONTENT "${text}")
    list(APPEND kept ${folder}/batch_${batch}.cpp)
  endif()
  set(${sources_var} ${kept} PARENT_SCOPE)
endfunction()

# resbok_test_folder(<folder> [DEPENDS <targets>...])
# One GoogleTest program per tests/<folder>/, every test registered with CTest.
function(resbok_test_folder folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  if(NOT sources)
    return()
  endif()
  set(target resbok_tests_${folder})
  if(RESBOK_UNITY_TESTS)
    resbok_test_batches(${target} sources)
  endif()
  add_executable(${target} ${sources})
  if(RESBOK_UNITY_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A fixture in a file's anonymous namespace is what every test file has; GCC warns about it
    # once the file is included in a batch rather than compiled on its own.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  target_link_libraries(${target} PRIVATE resbok_test_main ${ARG_DEPENDS})
  target_compile_options(${target} PRIVATE ${RESBOK_TEST_COMPILE_OPTIONS})
  # CTest runs the tests a few of one suite to a process (cmake/ResbokTestGroups.cmake); the
  # program lists them when CTest starts, so a new test needs no new configure.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(resbok_program [==[$<TARGET_FILE:${target}>]==])
set(resbok_group_file [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake]==])
set(resbok_group_size ${RESBOK_TEST_GROUP_SIZE})
set(resbok_group_env [==[QT_QPA_PLATFORM=offscreen;TZ=Europe/Stockholm]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/ResbokTestGroups.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
