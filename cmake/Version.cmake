# The program's version has one source: App.Ver in data/const.dat, which the
# program itself reports. project(), the package and the About box all follow
# it, and editing const.dat configures the build again.
cmake_path(SET tw_const_dat NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../data/const.dat")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tw_const_dat}")
file(STRINGS "${tw_const_dat}" tw_ver_line REGEX "^App\\.Ver=")
string(REGEX REPLACE "^App\\.Ver=" "" TW_APP_VERSION "${tw_ver_line}")
string(STRIP "${TW_APP_VERSION}" TW_APP_VERSION)
# project() takes at most four numbers and writes them without leading zeros,
# so only such a version reaches the package unchanged.
set(tw_ver_number "(0|[1-9][0-9]*)")
if(NOT TW_APP_VERSION MATCHES "^${tw_ver_number}(\\.${tw_ver_number})?(\\.${tw_ver_number})?(\\.${tw_ver_number})?$")
  message(FATAL_ERROR "data/const.dat has no usable App.Ver (\"${TW_APP_VERSION}\")")
endif()
