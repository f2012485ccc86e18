# Read by CTest: registers a GoogleTest program's tests as groups, a few tests of one suite to a
# process, instead of one process per test. Under the sanitizers a test program's start and end
# cost far more processor time than most of its tests, and CI runs on two cores.
#
# Expects, set by the file that includes this one:
#   resbok_program      the test program
#   resbok_group_file   where the program's list of groups is kept between runs
#   resbok_group_size   at most this many tests to a group
#   resbok_group_env    the tests' environment (a list)
#
# A suite of n tests becomes ceil(n / size) groups of near-equal size, named after the suite
# ("GridBuild"), numbered when it is split ("FormTest#1" .. "FormTest#5"), or after the test
# when a group holds one. A failing group prints its failing tests' own names
# ("[  FAILED  ] Suite.Test").

if(NOT EXISTS "${resbok_program}")
  get_filename_component(resbok_name "${resbok_program}" NAME)
  add_test("${resbok_name}_NOT_BUILT" "${resbok_name}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${resbok_group_file}"
   OR NOT "${resbok_group_file}" IS_NEWER_THAN "${resbok_program}"
   OR NOT "${resbok_group_file}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
   OR NOT "${resbok_group_file}" IS_NEWER_THAN "${CMAKE_PARENT_LIST_FILE}")
  get_filename_component(resbok_dir "${resbok_program}" DIRECTORY)
  execute_process(COMMAND "${resbok_program}" --gtest_list_tests
                  WORKING_DIRECTORY "${resbok_dir}"
                  TIMEOUT 60
                  OUTPUT_VARIABLE resbok_listing
                  ERROR_VARIABLE resbok_listing_errors
                  RESULT_VARIABLE resbok_result)
  if(NOT resbok_result EQUAL 0)
    message(FATAL_ERROR "${resbok_program} could not list its tests (${resbok_result}):\n"
                        "${resbok_listing}${resbok_listing_errors}")
  endif()

  # The listing: "Suite." (a parameterised suite with "  # TypeParam = ..." after it), then its
  # tests, each indented by two spaces (a parameterised one with "  # GetParam() = ...").
  string(REPLACE ";" "\\;" resbok_listing "${resbok_listing}")
  string(REPLACE "\n" ";" resbok_lines "${resbok_listing}")
  set(resbok_suites)
  set(resbok_suite)
  foreach(resbok_line IN LISTS resbok_lines)
    if(resbok_line MATCHES "^([^ #]+)\\.( |$)")
      set(resbok_suite "${CMAKE_MATCH_1}")
      string(MAKE_C_IDENTIFIER "${resbok_suite}" resbok_key)
      list(APPEND resbok_suites "${resbok_suite}")
      set(resbok_tests_${resbok_key})
    elseif(resbok_line MATCHES "^  ([^ #]+)" AND resbok_suite)
      set(resbok_test "${CMAKE_MATCH_1}")
      if(NOT resbok_test MATCHES "^DISABLED_")
        list(APPEND resbok_tests_${resbok_key} "${resbok_suite}.${resbok_test}")
      endif()
    endif()
  endforeach()

  set(resbok_script "")
  foreach(resbok_suite IN LISTS resbok_suites)
    string(MAKE_C_IDENTIFIER "${resbok_suite}" resbok_key)
    list(LENGTH resbok_tests_${resbok_key} resbok_count)
    if(resbok_count EQUAL 0)
      continue()
    endif()
    math(EXPR resbok_groups "(${resbok_count} + ${resbok_group_size} - 1) / ${resbok_group_size}")
    math(EXPR resbok_last_group "${resbok_groups} - 1")
    set(resbok_first 0)
    foreach(resbok_group RANGE ${resbok_last_group})
      # Group g holds the tests from floor(g * n / groups) on: sizes differ by one at most.
      math(EXPR resbok_end "(${resbok_group} + 1) * ${resbok_count} / ${resbok_groups}")
      math(EXPR resbok_length "${resbok_end} - ${resbok_first}")
      list(SUBLIST resbok_tests_${resbok_key} ${resbok_first} ${resbok_length} resbok_members)
      if(resbok_length EQUAL 1)
        set(resbok_name "${resbok_members}")
        set(resbok_filter "${resbok_members}")
      elseif(resbok_groups EQUAL 1)
        set(resbok_name "${resbok_suite}")
        set(resbok_filter "${resbok_suite}.*")
      else()
        math(EXPR resbok_number "${resbok_group} + 1")
        set(resbok_name "${resbok_suite}#${resbok_number}")
        list(JOIN resbok_members ":" resbok_filter)
      endif()
      # A test that hangs is stopped by the group's time limit: five minutes, more for a big group.
      math(EXPR resbok_timeout "120 * ${resbok_length}")
      if(resbok_timeout LESS 300)
        set(resbok_timeout 300)
      endif()
      string(APPEND resbok_script
        "add_test([==[${resbok_name}]==] [==[${resbok_program}]==] [==[--gtest_filter=${resbok_filter}]==])\n"
        "set_tests_properties([==[${resbok_name}]==] PROPERTIES WORKING_DIRECTORY [==[${resbok_dir}]==]"
        " ENVIRONMENT [==[${resbok_group_env}]==] TIMEOUT ${resbok_timeout} COST ${resbok_length})\n")
      set(resbok_first ${resbok_end})
    endforeach()
  endforeach()
  file(WRITE "${resbok_group_file}" "${resbok_script}")
endif()

include("${resbok_group_file}")
