# The Windows installer under Wine, in a throw-away prefix of its own (a
# CTest test of the Windows build; WINEPREFIX and the other Wine variables
# come from the test's environment).  Steps, run in this order:
#
#   install     setup.exe /S installs both programs as built, the notices,
#               the uninstaller (signed) and the Start-menu entry
#   registry    the uninstall entry of Apps & features holds what it should
#   running     with the window running, setup.exe /S and uninstall.exe /S
#               both refuse (status 3) and change nothing
#   uninstall   uninstall.exe /S removes all of that, and the folder, and
#               the window's settings of the user; files beside it that the
#               installer did not make stay
#   user-file   after a second install, a file the user put in the folder
#               stays, and so does the folder, holding only that file
#   path        setup.exe /S /PATH puts the folder on the machine's PATH,
#               the uninstall takes it off again and leaves the rest
#   elsewhere   a folder outside Program Files (/D=C:\zmifsetup) is refused
#               (status 2) and nothing is written
#
#   cmake -DSTEP=install -DWINE=wine64 -DWINESERVER=wineserver -DUNSHARE=unshare
#         -DPREFIX=dir -DINSTALLER=setup.exe -DSTAGE=dir -DVERSION=1.2.0
#         [-DOSSLSIGNCODE=osslsigncode -DSIGN_CERT=cert.pem] -P installer-test.cmake
#
# STAGE holds the zmifsetup.exe and zmifctl.exe the installer was made from;
# given OSSLSIGNCODE and SIGN_CERT, the uninstaller's signature is checked.
set(install_dir "${PREFIX}/drive_c/Program Files/zmifsetup")
set(windows_install_dir "C:\\Program Files\\zmifsetup")
set(programs_dir "${PREFIX}/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs")
set(shortcut "${programs_dir}/ZELMOR - Vextra Admin Ethernet Setup.lnk")
set(uninstall_key "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zmifsetup")
# Files the installer did not make, beside what it made.
set(sibling_file "${PREFIX}/drive_c/Program Files/zmifsetup-notes/keep.txt")
set(sibling_shortcut "${programs_dir}/Another program.txt")
set(user_file "${install_dir}/my-devices.txt")
set(settings_key "HKCU\\Software\\ZELMOR\\zmifsetup")
set(environment_key "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment")
set(outside_dir "${PREFIX}/drive_c/zmifsetup")
set(uninstall_in_place "${PREFIX}/drive_c/uninstall-in-place.bat")
set(windows_uninstall_in_place "C:\\uninstall-in-place.bat")

# Failures are collected and reported together at the end.
function(fail text)
  set_property(GLOBAL APPEND_STRING PROPERTY installer_failures "${text}\n")
endfunction()

function(expect_present path)
  if(NOT EXISTS "${path}")
    fail("missing: ${path}")
  endif()
endfunction()

function(expect_absent path)
  if(EXISTS "${path}")
    fail("still there: ${path}")
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/run-to-files.cmake)

# A Windows program in a network namespace of its own, as every Wine run,
# on the prefix's display like every other program of the prefix.
function(run_wine out_status out_text)
  zm_run_to_files(run TIMEOUT 120 COMMAND "${UNSHARE}" --net --map-current-user "${WINE}" ${ARGN})
  set(${out_status} "${run_STATUS}" PARENT_SCOPE)
  set(${out_text} "${run_OUT}${run_ERR}" PARENT_SCOPE)
endfunction()

# Until every program of the prefix has ended: an NSIS uninstaller copies
# itself to the temporary folder, starts the copy and returns at once.
function(wait_for_wine)
  execute_process(COMMAND "${UNSHARE}" --net --map-current-user "${WINESERVER}" -w
                  RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the prefix's programs did not end (${status})")
  endif()
endfunction()

function(install_silently)
  run_wine(status text "${INSTALLER}" /S)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${INSTALLER} /S failed (${status}):\n${text}")
  endif()
  wait_for_wine()
endfunction()

function(uninstall_silently)
  run_wine(status text "${windows_install_dir}\\uninstall.exe" /S)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "uninstall.exe /S failed (${status}):\n${text}")
  endif()
  wait_for_wine()
endfunction()

function(uninstall_key_exists out)
  run_wine(status text reg query "${uninstall_key}")
  if(status EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(expect_same_file installed staged)
  if(NOT EXISTS "${installed}")
    fail("not installed: ${installed}")
    return()
  endif()
  file(SHA256 "${installed}" installed_hash)
  file(SHA256 "${staged}" staged_hash)
  if(NOT installed_hash STREQUAL staged_hash)
    fail("${installed} differs from ${staged}")
  endif()
endfunction()

# The status of setup.exe or uninstall.exe, run silently with these words.
function(run_silently out_status)
  run_wine(status text ${ARGN})
  set(${out_status} "${status}" PARENT_SCOPE)
  wait_for_wine()
endfunction()

# The machine's PATH as reg query prints it.
function(machine_path out)
  run_wine(status text reg query "${environment_key}" /v Path)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "reg query of the PATH failed (${status}):\n${text}")
  endif()
  string(REGEX MATCH "Path    REG_[A-Z_]+    [^\r\n]*" line "${text}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

function(expect_no_uninstall_entry)
  run_wine(status text reg query "${uninstall_key}")
  if(status EQUAL 0)
    fail("the uninstall entry is still there:\n${text}")
  endif()
endfunction()

if(STEP STREQUAL "install")
  install_silently()
  expect_same_file("${install_dir}/zmifsetup.exe" "${STAGE}/zmifsetup.exe")
  expect_same_file("${install_dir}/zmifctl.exe" "${STAGE}/zmifctl.exe")
  expect_same_file("${install_dir}/THIRD-PARTY-NOTICES.txt" "${STAGE}/THIRD-PARTY-NOTICES.txt")
  expect_present("${install_dir}/uninstall.exe")
  expect_present("${shortcut}")
  if(OSSLSIGNCODE AND SIGN_CERT)
    execute_process(COMMAND "${OSSLSIGNCODE}" verify -CAfile "${SIGN_CERT}"
                            -in "${install_dir}/uninstall.exe"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
      fail("the installed uninstall.exe is not signed by the build's certificate:\n${out}${err}")
    endif()
  endif()

elseif(STEP STREQUAL "running")
  # The window, started as a user would, holds its mark while it runs.
  file(STRINGS "$ENV{ZM_WINE_DISPLAY_FILE}" display LIMIT_COUNT 1)
  execute_process(
    COMMAND sh -c "DISPLAY=:$0 \"$1\" --net --map-current-user \"$2\" \"$3\" \
                   </dev/null >/dev/null 2>&1 & echo $!"
            "${display}" "${UNSHARE}" "${WINE}" "${windows_install_dir}\\zmifsetup.exe"
    OUTPUT_VARIABLE window_pid OUTPUT_STRIP_TRAILING_WHITESPACE)
  # Until the installer sees the window: before that, it installs the same
  # files again (status 0), which changes nothing.
  set(refused FALSE)
  foreach(attempt RANGE 30)
    run_wine(status text "${INSTALLER}" /S)
    if(status EQUAL 3)
      set(refused TRUE)
      break()
    endif()
    execute_process(COMMAND sleep 1)
  endforeach()
  if(NOT refused)
    fail("setup.exe /S did not refuse while the window ran (status ${status})")
  endif()
  # _?= runs the uninstaller in place, not as a copy that it starts and
  # leaves: its status is then the uninstall's.  The uninstaller reads it
  # only as its last word and unquoted, spaces and all, which a program's
  # arguments cannot be given as (Wine quotes a word with a space): a batch
  # file gives the command line as written, and cmd waits for the program.
  file(WRITE "${uninstall_in_place}"
       "@\"${windows_install_dir}\\uninstall.exe\" /S _?=${windows_install_dir}\r\n"
       "@exit /b %ERRORLEVEL%\r\n")
  run_wine(status text cmd /c "${windows_uninstall_in_place}")
  file(REMOVE "${uninstall_in_place}")
  if(NOT status EQUAL 3)
    fail("uninstall.exe /S did not refuse while the window ran (status ${status}):\n${text}")
  endif()
  execute_process(COMMAND kill -KILL ${window_pid})
  wait_for_wine()
  expect_present("${install_dir}/zmifsetup.exe")
  expect_present("${install_dir}/uninstall.exe")
  expect_present("${shortcut}")
  uninstall_key_exists(entry)
  if(NOT entry)
    fail("the uninstall entry went while the window ran")
  endif()

elseif(STEP STREQUAL "registry")
  run_wine(status text reg query "${uninstall_key}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "no uninstall entry ${uninstall_key} (${status}):\n${text}")
  endif()
  string(REPLACE "\r" "" text "${text}")
  # name, type and value as reg query prints them.
  set(expected
    "DisplayName|REG_SZ|ZELMOR - Vextra Admin Ethernet Setup"
    "DisplayVersion|REG_SZ|${VERSION}"
    "Publisher|REG_SZ|ZELMOR"
    "DisplayIcon|REG_SZ|${windows_install_dir}\\zmifsetup.exe,0"
    "InstallLocation|REG_SZ|${windows_install_dir}"
    "UninstallString|REG_SZ|\"${windows_install_dir}\\uninstall.exe\""
    "QuietUninstallString|REG_SZ|\"${windows_install_dir}\\uninstall.exe\" /S"
    "NoModify|REG_DWORD|0x1"
    "NoRepair|REG_DWORD|0x1")
  foreach(entry IN LISTS expected)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 type)
    list(GET fields 2 value)
    string(FIND "${text}\n" "    ${name}    ${type}    ${value}\n" at)
    if(at EQUAL -1)
      fail("${name} is not ${type} [${value}]")
    endif()
  endforeach()
  # EstimatedSize is in KiB: the four installed files, give or take one
  # KiB each for rounding.
  if(text MATCHES "    EstimatedSize    REG_DWORD    0x([0-9a-fA-F]+)\n")
    math(EXPR estimated "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
    set(bytes 0)
    foreach(file zmifsetup.exe zmifctl.exe THIRD-PARTY-NOTICES.txt uninstall.exe)
      file(SIZE "${install_dir}/${file}" size)
      math(EXPR bytes "${bytes} + ${size}")
    endforeach()
    math(EXPR kib "${bytes} / 1024")
    math(EXPR low "${kib} - 3")
    math(EXPR high "${kib} + 3")
    if(estimated LESS low OR estimated GREATER high)
      fail("EstimatedSize is ${estimated} KiB, the files take ${kib} KiB")
    endif()
  else()
    fail("no EstimatedSize REG_DWORD")
  endif()
  get_property(failures GLOBAL PROPERTY installer_failures)
  if(failures)
    fail("--- reg query ${uninstall_key}:\n${text}")
  endif()

elseif(STEP STREQUAL "uninstall")
  run_wine(status text reg add "${settings_key}" /v Segment /d site1 /f)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "reg add ${settings_key} failed (${status}):\n${text}")
  endif()
  file(WRITE "${sibling_file}" "not the installer's\n")
  file(WRITE "${sibling_shortcut}" "not the installer's\n")
  uninstall_silently()
  expect_absent("${install_dir}")
  expect_absent("${shortcut}")
  expect_no_uninstall_entry()
  expect_present("${sibling_file}")
  expect_present("${sibling_shortcut}")
  run_wine(status text reg query "${settings_key}")
  if(status EQUAL 0)
    fail("the window's settings are still there:\n${text}")
  endif()

elseif(STEP STREQUAL "user-file")
  install_silently()
  file(WRITE "${user_file}" "the user's own file\n")
  uninstall_silently()
  file(GLOB left RELATIVE "${install_dir}" "${install_dir}/*")
  if(NOT left STREQUAL "my-devices.txt")
    fail("the folder should hold only my-devices.txt, it holds: [${left}]")
  endif()
  expect_absent("${shortcut}")
  expect_no_uninstall_entry()

elseif(STEP STREQUAL "path")
  machine_path(before)
  run_silently(status "${INSTALLER}" /S /PATH)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${INSTALLER} /S /PATH failed (${status})")
  endif()
  machine_path(with)
  string(FIND "${with}" ";${windows_install_dir}" at)
  if(at EQUAL -1 OR NOT with MATCHES "^Path    REG_EXPAND_SZ    ")
    fail("the PATH does not end in the program's folder:\n${with}\nbefore: ${before}")
  endif()
  uninstall_silently()
  machine_path(after)
  if(NOT after STREQUAL before)
    fail("the PATH is not as before the install:\n${after}\nbefore: ${before}")
  endif()

elseif(STEP STREQUAL "elsewhere")
  run_silently(status "${INSTALLER}" /S "/D=C:\\zmifsetup")
  if(NOT status EQUAL 2)
    fail("an install into C:\\zmifsetup ended with status ${status}, not 2")
  endif()
  expect_absent("${outside_dir}")

else()
  message(FATAL_ERROR "STEP must be install, registry, running, uninstall, user-file, path or "
                      "elsewhere")
endif()

get_property(failures GLOBAL PROPERTY installer_failures)
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "ok: installer ${STEP}")
