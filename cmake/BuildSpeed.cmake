# Build speed: precompiled Qt headers per library, one shared header set for the tests, and
# the LLVM linker when it is there. None of this changes what is built, only how fast.
#
#   VESKO_PCH   precompiled headers (on by default; a build without them must compile too,
#               every file includes what it uses)
#   VESKO_UNITY files compiled in batches (on by default)
# The fuzz build (clang, a few core files) compiles file by file.

option(VESKO_PCH "Precompile the Qt headers every file uses" ON)

# ccache caches compiles that use a precompiled header only with these two relaxed checks:
# the header's macros are hashed with the header itself, and no file of ours uses __TIME__.
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
endif()

# Linking the test programs and the client with their debug information is a large part of a
# first build; lld does it several times faster than the default linker.
include(CheckLinkerFlag)
find_program(VESKO_LLD ld.lld)
if(VESKO_LLD AND NOT VESKO_FUZZ)
  check_linker_flag(CXX "-fuse-ld=lld" VESKO_HAVE_LLD)
  if(VESKO_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

set(VESKO_PCH_CORE
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject>
  <QRegularExpression> <QSet> <QString> <QStringList> <QVariant>
  <functional> <memory> <optional> <string> <vector>)
set(VESKO_PCH_GUI ${VESKO_PCH_CORE}
  <QApplication> <QBoxLayout> <QCheckBox> <QComboBox> <QGroupBox> <QHeaderView> <QLabel>
  <QLineEdit> <QMenu> <QPainter> <QPlainTextEdit> <QPushButton> <QTableView> <QTreeWidget>
  <QWidget>)
set(VESKO_PCH_TESTS ${VESKO_PCH_GUI} <QSignalSpy> <QTest>)

# vesko_precompile(<target> CORE|GUI): the target's files start from the precompiled set.
function(vesko_precompile target kind)
  if(NOT VESKO_PCH OR VESKO_FUZZ)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${VESKO_PCH_${kind}})
endfunction()

# vesko_precompile_like(<target> <from>): reuse another target's precompiled header; both must
# be compiled with the same flags and definitions.
function(vesko_precompile_like target from)
  if(NOT VESKO_PCH OR VESKO_FUZZ)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${from})
endfunction()

# vesko_unity(<target> [files...]): the target's files are compiled a few at a time as one
# unit (Qt's templates instantiated once per batch, not once per file). The files named are
# compiled alone: they hold file-local names another file of the target uses too.
option(VESKO_UNITY "Compile each library's files in batches" ON)
function(vesko_unity target)
  if(NOT VESKO_UNITY OR VESKO_FUZZ)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(f IN LISTS ARGN)
    set_source_files_properties(${f} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
