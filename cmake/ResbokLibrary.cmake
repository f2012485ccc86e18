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
    # Nearly every file of the main window includes the form's header.
    resbok_precompile(resbok_${name} ${RESBOK_PCH_WIDGETS} ${PROJECT_SOURCE_DIR}/src/mainwindow/main_form.h)
  elseif(name MATCHES "^(dialogs|platform)$")
    resbok_precompile(resbok_${name} ${RESBOK_PCH_WIDGETS})
  else()
    resbok_precompile(resbok_${name} ${RESBOK_PCH_CORE})
  endif()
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
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE resbok_test_main ${ARG_DEPENDS})
  target_compile_options(${target} PRIVATE ${RESBOK_TEST_COMPILE_OPTIONS})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Stockholm" TIMEOUT 300)
endfunction()
