# Precompiled headers. Most units include the same standard library, Qt and
# GoogleTest headers, and parsing them again for every unit was most of a
# build's time. Each kind of unit has one small library, zelkor_pch_<kind>,
# that compiles its header set once per build folder; every other C++ target
# reuses the set of its kind, found from what it links (directly or through
# the public side of its libraries):
#   widgets, widgets_gtest   Qt Widgets code, and its tests
#   core, core_gtest         Qt Core code without widgets, and its tests
#   std, std_gtest           code without Qt, and its tests
# A component does nothing for it: zelkor_precompile_headers() runs once,
# after every folder is added. A target that sets precompiled headers of its
# own keeps them.
#
# GCC takes a precompiled header only where each macro it was built with is
# defined the same way in the unit (else it warns and reads the headers as
# text), so each kind's library links exactly the libraries that define its
# macros, and no set holds a header that reads a macro one target defines
# differently from the next (QTest reads QT_TESTCASE_BUILDDIR). Clang rejects
# such a header outright, so the sets are used with GCC only.

option(ZELKOR_PCH "Compile the common headers once per kind of unit (GCC)" ON)

set(ZELKOR_PCH_STD
  <algorithm> <array> <cerrno> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <stdexcept>
  <string> <string_view> <system_error> <thread> <utility> <vector>)
set(ZELKOR_PCH_CORE ${ZELKOR_PCH_STD}
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QObject>
  <QProcess> <QString> <QStringList> <QTimer>)
set(ZELKOR_PCH_WIDGETS ${ZELKOR_PCH_CORE}
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QFrame> <QGridLayout>
  <QGroupBox> <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit> <QListWidget> <QMainWindow>
  <QMenu> <QMenuBar> <QPainter> <QPlainTextEdit> <QProgressBar> <QPushButton> <QRadioButton>
  <QStatusBar> <QTabWidget> <QToolButton> <QTreeView> <QTreeWidget> <QVBoxLayout> <QWidget>)

function(_zelkor_kind_of target out)
  zelkor_usage_closure(${target} closure)
  if(Qt6::Widgets IN_LIST closure)
    set(kind widgets)
  elseif(Qt6::Core IN_LIST closure)
    set(kind core)
  else()
    set(kind std)
  endif()
  if(GTest::gtest IN_LIST closure)
    string(APPEND kind _gtest)
  endif()
  set(${out} ${kind} PARENT_SCOPE)
endfunction()

function(_zelkor_add_pch_library kind headers)
  set(source ${PROJECT_BINARY_DIR}/pch/${kind}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled headers of zelkor_pch_${kind}.\n")
  add_library(zelkor_pch_${kind} OBJECT ${source})
  target_precompile_headers(zelkor_pch_${kind} PRIVATE ${headers})
  if(kind MATCHES "^widgets")
    target_link_libraries(zelkor_pch_${kind} PRIVATE Qt6::Widgets)
  elseif(kind MATCHES "^core")
    target_link_libraries(zelkor_pch_${kind} PRIVATE Qt6::Core)
  endif()
  if(kind MATCHES "_gtest$")
    target_link_libraries(zelkor_pch_${kind} PRIVATE GTest::gtest)
  endif()
endfunction()

function(zelkor_precompile_headers)
  if(NOT ZELKOR_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  zelkor_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(base std core widgets)
    string(TOUPPER ${base} set_name)
    _zelkor_add_pch_library(${base} "${ZELKOR_PCH_${set_name}}")
    _zelkor_add_pch_library(${base}_gtest "${ZELKOR_PCH_${set_name}};<gtest/gtest.h>")
  endforeach()
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
        OR own OR reused)
      continue()
    endif()
    _zelkor_kind_of(${target} kind)
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM zelkor_pch_${kind})
  endforeach()
endfunction()
