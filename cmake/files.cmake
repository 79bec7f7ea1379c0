# files/: package readers and writers, CSV and clipboard formats, templates (no Qt).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
find_library(PUGIXML_LIB pugixml REQUIRED)
find_package(ZLIB REQUIRED)  # the writer deflates large parts itself, on several threads

# Update manifests and their signatures stand alone: the app's updater and the
# service's publish command share them without the workbook formats.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
file(GLOB QZ_UPDATES_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/files/updates/*.cpp)
add_library(qz_updates STATIC ${QZ_UPDATES_SOURCES})
target_include_directories(qz_updates PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qz_updates PUBLIC PkgConfig::SODIUM nlohmann_json::nlohmann_json)

file(GLOB_RECURSE QZ_FILES_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/files/*.cpp)
list(FILTER QZ_FILES_SOURCES EXCLUDE REGEX "/files/updates/")
add_library(qz_files STATIC ${QZ_FILES_SOURCES})
target_include_directories(qz_files PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qz_files PUBLIC qz_engine PkgConfig::LIBZIP PkgConfig::GUMBO ${PUGIXML_LIB} ZLIB::ZLIB
  nlohmann_json::nlohmann_json)
qz_add_tests(files qz_files qz_updates)
