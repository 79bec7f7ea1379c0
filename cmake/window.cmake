# window/: one window's view (controller, appearance, shell, dialogs) on Qt Widgets.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test Charts PrintSupport)
find_package(Qt6 QUIET COMPONENTS DBus)

file(GLOB_RECURSE QZ_WINDOW_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/window/*.cpp ${CMAKE_SOURCE_DIR}/window/*.h)
# The icons are compiled in their own object library: a resource compiled inside
# qz_window would wait for every library qz_window links to be built first.
qt6_add_resources(QZ_WINDOW_RESOURCES ${CMAKE_SOURCE_DIR}/assets/assets.qrc)
add_library(qz_window_assets OBJECT ${QZ_WINDOW_RESOURCES})
target_link_libraries(qz_window_assets PRIVATE Qt6::Core)
add_library(qz_window STATIC ${QZ_WINDOW_SOURCES} $<TARGET_OBJECTS:qz_window_assets>)
set_target_properties(qz_window PROPERTIES AUTOMOC ON AUTOGEN_ORIGIN_DEPENDS OFF)
target_include_directories(qz_window PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qz_window PUBLIC qz_engine qz_files qz_services Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Charts Qt6::PrintSupport nlohmann_json::nlohmann_json)
if(TARGET Qt6::DBus AND UNIX AND NOT APPLE)
  target_link_libraries(qz_window PUBLIC Qt6::DBus)
  target_compile_definitions(qz_window PUBLIC QZ_HAVE_DBUS=1)
endif()

qz_add_tests(window qz_window Qt6::Test)

# bench/grid_bench.cpp draws with Qt: once the root list of benchmarks has
# made its target, link it to the window layer.
function(qz_link_grid_bench)
  if(TARGET bench_grid_bench)
    target_link_libraries(bench_grid_bench PRIVATE qz_window)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qz_link_grid_bench)

# ./qz pictures: renders the grid and corpus workbooks to PNG files for people to
# look at. Built with everything so it keeps compiling; ctest does not run it.
file(GLOB QZ_PICTURE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/pictures/*.cpp)
if(QZ_PICTURE_SOURCES)
  add_executable(qz-pictures ${QZ_PICTURE_SOURCES})
  target_link_libraries(qz-pictures PRIVATE qz_window Qt6::Test GTest::gtest GTest::gtest_main)
  target_compile_definitions(qz-pictures PRIVATE QZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
