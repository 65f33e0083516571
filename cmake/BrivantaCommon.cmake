# Shared build settings: ccache, warnings and Qt precompiled headers.

find_program(BRIVANTA_CCACHE ccache)
if(BRIVANTA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # Precompiled headers need these sloppiness flags or ccache never hits; the base folder
  # makes paths relative so that separate checkouts share the cache. -Werror changes no object,
  # so builds with and without it share theirs (a hit replays the warnings it printed).
  set(_launcher ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
      "CCACHE_IGNOREOPTIONS=-Werror"
      ${BRIVANTA_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

# Warnings for our own code only; third-party headers come in as system includes. The ci preset
# turns them into errors; BRIVANTA_WARNINGS_AS_ERRORS=OFF on the command line lets a build that
# meets a new compiler's warnings go on.
option(BRIVANTA_WARNINGS_AS_ERRORS "Fail the build on a warning in our own code" OFF)
function(brivanta_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${BRIVANTA_WARNINGS_AS_ERRORS}>:-Werror>)
endfunction()

# The Qt headers most of our files include, precompiled once per target. The list is kept to
# what files use: every file loads the whole precompiled header, and one made of the umbrella
# headers (QtWidgets and the like, about 300 MB compiled) cost more to load than most files
# spend parsing what they include themselves.
set(BRIVANTA_PCH_CORE_HEADERS
  <QByteArray> <QDate> <QDateTime> <QDebug> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QJsonValue> <QList> <QMap> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer>
  <QUrl> <QVariant> <QCoroTask>)
set(BRIVANTA_PCH_WIDGET_HEADERS
  <QColor> <QEvent> <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit> <QMouseEvent> <QPainter>
  <QPainterPath> <QScrollArea> <QStackedWidget> <QVBoxLayout> <QWidget>)

function(brivanta_qt_pch target)
  target_precompile_headers(${target} PRIVATE ${BRIVANTA_PCH_CORE_HEADERS} ${BRIVANTA_PCH_WIDGET_HEADERS})
endfunction()

function(brivanta_qt_core_pch target)
  target_precompile_headers(${target} PRIVATE ${BRIVANTA_PCH_CORE_HEADERS})
endfunction()

# A globbed target gains files without its CMakeLists changing, and moc would not notice
# the new headers: with Ninja's depfiles the moc step reruns only when a file it already
# scanned changes. When the source list differs from the last configure, the moc step's
# stamp is removed so the next build scans every file again.
function(brivanta_autogen_tracks_sources target)
  get_target_property(_sources ${target} SOURCES)
  list(SORT _sources)
  string(JOIN "\n" _content ${_sources})
  set(_list "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  set(_old "")
  if(EXISTS "${_list}")
    file(READ "${_list}" _old)
  endif()
  if(NOT _old STREQUAL "${_content}\n")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp"
                "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/deps")
  endif()
  file(CONFIGURE OUTPUT "${_list}" CONTENT "${_content}\n")
  set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS "${_list}")
endfunction()
