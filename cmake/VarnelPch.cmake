# Precompiled Qt and standard headers for the Qt-side targets: varnel_qt_pch(<target> ...).
#
#   varnel_qt_pch(<target> QT <modules...> [GLIB])
#
# QT names the Qt modules the target links (Core, Gui, Widgets, Svg, DBus, Network, Test), all of
# them: they decide the QT_<MODULE>_LIB definitions, which Qt's test headers read. GLIB is for
# targets that also use GLib's headers: built with QT_NO_KEYWORDS and GLib's flags (-pthread,
# which defines _REENTRANT, read by the C library's headers).
#
# Targets with the same modules share one precompiled header, built once by a small host target
# that has nothing but those modules' flags, so no target's own definitions (paths, program names)
# leak into another through it; extra definitions on the users are fine as long as no system
# header reads them. Qt's test module defines the test's source and build folders, and the test
# headers read them, so hosts with Test are per folder.
#
# ccache caches builds with precompiled headers only with the sloppiness pch_defines,time_macros
# (and clang's -fno-pch-timestamp): with ccache as compiler launcher these targets get both, so
# they still hit the cache. VARNEL_PCH=OFF turns all of this off.
option(VARNEL_PCH "Precompile the Qt and standard headers of the Qt-side targets" ON)

# Stable, heavy system headers only: never the project's own.
set(VARNEL_PCH_CORE_HEADERS
  <algorithm> <atomic> <cstdint> <functional> <memory> <mutex> <optional> <string> <utility>
  <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QHash> <QList>
  <QMap> <QMetaObject> <QObject> <QPointer> <QSet> <QString> <QStringList> <QThreadPool> <QTimer>
  <QUrl> <QVariant>)
set(VARNEL_PCH_WIDGETS_HEADERS
  <QAbstractItemView> <QApplication> <QColor> <QDialog> <QFontMetrics> <QHBoxLayout> <QKeyEvent>
  <QLabel> <QLineEdit> <QListView> <QMenu> <QPainter> <QPainterPath> <QPlainTextEdit>
  <QPushButton> <QScrollArea> <QStackedWidget> <QStyledItemDelegate> <QToolButton> <QVBoxLayout>
  <QWidget>)
set(VARNEL_PCH_TEST_HEADERS <QSignalSpy> <QTest>)

function(varnel_qt_pch target)
  if(NOT VARNEL_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "GLIB" "" "QT" ${ARGN})
  if(NOT ARG_QT)
    message(FATAL_ERROR "varnel_qt_pch(${target}): name the Qt modules with QT")
  endif()
  list(SORT ARG_QT)
  list(REMOVE_DUPLICATES ARG_QT)
  string(JOIN "_" host ${ARG_QT})
  string(TOLOWER "varnel_pch_${host}" host)
  if(ARG_GLIB)
    string(APPEND host "_glib")
  endif()
  if("Test" IN_LIST ARG_QT)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(MAKE_C_IDENTIFIER "${folder}" folder)
    string(APPEND host "_${folder}")
  endif()

  if(NOT TARGET ${host})
    set(source ${PROJECT_BINARY_DIR}/pch/${host}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the shared precompiled header.\n")
    add_library(${host} OBJECT EXCLUDE_FROM_ALL ${source})
    varnel_warnings(${host})
    set_target_properties(${host} PROPERTIES AUTOMOC OFF)
    list(TRANSFORM ARG_QT PREPEND "Qt6::" OUTPUT_VARIABLE qt_targets)
    target_link_libraries(${host} PRIVATE ${qt_targets})
    if(ARG_GLIB)
      target_compile_definitions(${host} PRIVATE QT_NO_KEYWORDS)
      target_link_libraries(${host} PRIVATE PkgConfig::GIO)
    endif()
    set(headers ${VARNEL_PCH_CORE_HEADERS})
    if("Widgets" IN_LIST ARG_QT)
      list(APPEND headers ${VARNEL_PCH_WIDGETS_HEADERS})
    endif()
    if("Test" IN_LIST ARG_QT)
      list(APPEND headers ${VARNEL_PCH_TEST_HEADERS})
    endif()
    target_precompile_headers(${host} PRIVATE ${headers})
    varnel_pch_ccache(${host})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
      target_compile_options(${host} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
  varnel_pch_ccache(${target})
endfunction()

# Runs ccache (when it is the compiler launcher) with the sloppiness precompiled headers need.
function(varnel_pch_ccache target)
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endfunction()
