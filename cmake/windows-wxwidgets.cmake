# wxWidgets for the Windows build: the static wxMSW that scripts/build-wxmsw
# cross-builds once into its cache, found through that build's wx-config.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DZM_WXMSW_DIR="$(scripts/build-wxmsw)"
#
# Including this file runs find_package(wxWidgets) for the libraries the
# window uses (core, base) and leaves its usual results
# (wxWidgets_INCLUDE_DIRS, wxWidgets_DEFINITIONS, wxWidgets_CXX_FLAGS,
# wxWidgets_LIBRARIES, wxWidgets_USE_FILE), and the same as one interface
# target, zm_wxwidgets.
#
# wx-config's libraries name the GUI subsystem (-mwindows); they are taken
# out here, so that add_executable(... WIN32 ...) alone decides: the window
# is a GUI program, its tests stay console programs with standard streams.
include_guard(GLOBAL)

set(ZM_WXMSW_DIR "" CACHE PATH
    "The static wxMSW of scripts/build-wxmsw (the folder holding bin/wx-config)")
if(NOT ZM_WXMSW_DIR OR NOT EXISTS "${ZM_WXMSW_DIR}/bin/wx-config")
  message(FATAL_ERROR "wxWidgets for Windows not found: set ZM_WXMSW_DIR to the folder "
                      "scripts/build-wxmsw prints (it holds bin/wx-config)")
endif()

# The folder belongs to the target system: FindwxWidgets looks for the
# libraries that wx-config names, and a cross-build looks only in the
# target's roots.
list(APPEND CMAKE_FIND_ROOT_PATH "${ZM_WXMSW_DIR}")
set(wxWidgets_CONFIG_EXECUTABLE "${ZM_WXMSW_DIR}/bin/wx-config" CACHE FILEPATH
    "wx-config of the static wxMSW" FORCE)
set(wxWidgets_USE_STATIC ON CACHE BOOL "Link wxWidgets statically" FORCE)
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
list(REMOVE_ITEM wxWidgets_LIBRARIES -mwindows -Wl,--subsystem,windows "")

if(NOT TARGET zm_wxwidgets)
  add_library(zm_wxwidgets INTERFACE)
  target_include_directories(zm_wxwidgets SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(zm_wxwidgets INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(zm_wxwidgets INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(zm_wxwidgets INTERFACE ${wxWidgets_LIBRARIES})
endif()
