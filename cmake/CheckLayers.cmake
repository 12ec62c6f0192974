# The floors of src/ and the includes allowed between them; run with cmake -P.
#
#   -DSRC=<dir>        the source root (src/): one folder per floor
#   -DLOGIC=<file>     the panes' own logic (registered with vesko_core_logic), one path a line,
#                      absolute or relative to SRC; optional
#   -DGUI_DIRS=<a|b>   Qt GUI module include folders (QtGui, QtWidgets...), "|"-separated; optional
#
# Floors, lowest first: core (platform, settings, service, data, account) < widgets
# < panes (sms, contacts, media) < shell < app. A file may include headers of its own floor
# and of the floors below, except that
#   - core includes core only, and no Qt GUI header;
#   - a pane includes no other pane; shell includes no pane;
#   - a pane's own logic is held to core: core headers, the same pane's own logic, no Qt GUI header.
# app may include anything and is not read. A header without a folder that is not beside the
# including file (the generated Version.h) is not a floor's. Fails naming each file and the
# include that breaks a rule.

cmake_minimum_required(VERSION 3.20)

set(core_dirs platform settings service data account)
set(pane_dirs sms contacts media)
set(checked_dirs ${core_dirs} widgets ${pane_dirs} shell)
set(gui_names "^(QtWidgets|QtGui|QWidget|QApplication|QGuiApplication|QMessageBox|QFileDialog|QPixmap|QImage|QPainter|QColor|QIcon|QClipboard|QDesktopServices)")

if(NOT SRC OR NOT IS_DIRECTORY "${SRC}")
  message(FATAL_ERROR "CheckLayers: SRC must name the source folder (got '${SRC}')")
endif()
get_filename_component(SRC "${SRC}" ABSOLUTE)
string(REPLACE "|" ";" gui_dirs "${GUI_DIRS}")

# The floor of a top folder of SRC ("" is the top of SRC itself).
function(floor_of dir out)
  if(dir STREQUAL "" OR dir IN_LIST core_dirs)
    set(${out} core PARENT_SCOPE)
  elseif(dir IN_LIST pane_dirs)
    set(${out} pane PARENT_SCOPE)
  else()
    set(${out} "${dir}" PARENT_SCOPE)
  endif()
endfunction()

# The top folder of a path relative to SRC ("" for a file at the top).
function(top_dir rel out)
  if(rel MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The panes' own logic; the header beside a listed source belongs to it as well.
set(logic "")
if(LOGIC)
  file(STRINGS "${LOGIC}" listed)
  foreach(f IN LISTS listed)
    if(f STREQUAL "")
      continue()
    endif()
    get_filename_component(f "${f}" ABSOLUTE BASE_DIR "${SRC}")
    list(APPEND logic "${f}")
    if(f MATCHES "\\.(cpp|cc)$")
      string(REGEX REPLACE "\\.(cpp|cc)$" ".h" hdr "${f}")
      list(APPEND logic "${hdr}")
    endif()
  endforeach()
endif()

set(files "")
foreach(d IN LISTS checked_dirs)
  file(GLOB_RECURSE found "${SRC}/${d}/*.h" "${SRC}/${d}/*.hpp" "${SRC}/${d}/*.cpp" "${SRC}/${d}/*.cc")
  list(APPEND files ${found})
endforeach()
list(SORT files)

set(bad "")
foreach(f IN LISTS files)
  file(RELATIVE_PATH rel "${SRC}" "${f}")
  top_dir("${rel}" dir)
  floor_of("${dir}" floor)
  set(is_logic FALSE)
  if(NOT floor STREQUAL "core" AND f IN_LIST logic)
    set(is_logic TRUE)
  endif()
  get_filename_component(here "${f}" DIRECTORY)

  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(quoted "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(quoted STREQUAL "\"")
      set(shown "\"${name}\"")
    else()
      set(shown "<${name}>")
    endif()

    # Which project header is meant: a quoted name beside the file, or a name (quoted or not)
    # whose top folder is a folder of SRC, the include root. Anything else is a library's.
    set(target "")
    get_filename_component(beside "${name}" ABSOLUTE BASE_DIR "${here}")
    top_dir("${name}" first)
    if(quoted STREQUAL "\"" AND (name MATCHES "^\\.\\.?/" OR EXISTS "${beside}"))
      set(target "${beside}")
    elseif(NOT first STREQUAL "" AND IS_DIRECTORY "${SRC}/${first}")
      get_filename_component(target "${name}" ABSOLUTE BASE_DIR "${SRC}")
    endif()

    if(target STREQUAL "")
      # A library header: Qt GUI modules are closed to core and to the panes' own logic.
      if(floor STREQUAL "core" OR is_logic)
        set(gui FALSE)
        if(name MATCHES "${gui_names}")
          set(gui TRUE)
        endif()
        foreach(g IN LISTS gui_dirs)
          if(NOT g STREQUAL "" AND EXISTS "${g}/${name}" AND NOT IS_DIRECTORY "${g}/${name}")
            set(gui TRUE)
          endif()
        endforeach()
        if(gui)
          list(APPEND bad "${rel}: ${shown}: a Qt GUI header in code that links Qt Core only")
        endif()
      endif()
      continue()
    endif()

    file(RELATIVE_PATH trel "${SRC}" "${target}")
    if(trel MATCHES "^\\.\\./")
      list(APPEND bad "${rel}: ${shown}: reaches outside ${SRC}")
      continue()
    endif()
    top_dir("${trel}" tdir)
    floor_of("${tdir}" tfloor)

    set(why "")
    if(is_logic)
      if(NOT tfloor STREQUAL "core" AND NOT (tdir STREQUAL dir AND target IN_LIST logic))
        set(why "a pane's own logic may include core headers and its pane's own logic only")
      endif()
    elseif(floor STREQUAL "core")
      if(NOT tfloor STREQUAL "core")
        set(why "core may include core headers only")
      endif()
    elseif(floor STREQUAL "widgets")
      if(NOT tfloor MATCHES "^(core|widgets)$")
        set(why "widgets may include core and widgets headers only")
      endif()
    elseif(floor STREQUAL "pane")
      if(NOT (tfloor MATCHES "^(core|widgets)$" OR tdir STREQUAL dir))
        set(why "a pane may include core, widgets and its own headers only")
      endif()
    elseif(floor STREQUAL "shell")
      if(NOT tfloor MATCHES "^(core|widgets|shell)$")
        set(why "shell may include core, widgets and shell headers only")
      endif()
    endif()
    if(why)
      list(APPEND bad "${rel}: ${shown}: ${why}")
    endif()
  endforeach()
endforeach()

if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "Include against the layers of ${SRC}:\n  ${text}\n")
endif()
list(LENGTH files n)
message(STATUS "Layers hold: ${n} files read")
