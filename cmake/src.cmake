# src/: the host (start-up, native menu, exit guard, host commands) and the program `qzrare`.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network)
find_package(Qt6Keychain REQUIRED)

file(GLOB QZ_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
list(FILTER QZ_HOST_SOURCES EXCLUDE REGEX "/src/main\\.cpp$")
add_library(qz_host STATIC ${QZ_HOST_SOURCES})
set_target_properties(qz_host PROPERTIES AUTOMOC ON AUTOGEN_ORIGIN_DEPENDS OFF)
target_link_libraries(qz_host PUBLIC qz_window qz_updates Qt6::Network qt6keychain nlohmann_json::nlohmann_json)
target_compile_definitions(qz_host PRIVATE QZ_ACCOUNT_ORIGIN_DEFAULT="${QZ_ACCOUNT_ORIGIN}"
  QZ_UPDATE_ORIGIN="${QZ_UPDATE_ORIGIN}"
  QZ_UPDATE_PUBLIC_KEY="${QZ_UPDATE_PUBLIC_KEY}")

add_executable(qzrare ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(qzrare PRIVATE qz_host)
# ./qz run starts build/qzrare.
set_target_properties(qzrare PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

qz_add_tests(src qz_host qz_service Qt6::Test Qt6::WebSockets)

# Real-input tests: the app on a private X display with a window manager,
# driven by real key events (Xvfb, openbox, xdotool).
file(GLOB QZ_X11_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/x11/*_test.sh)
foreach(script ${QZ_X11_TESTS})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME x11.${name} COMMAND bash ${script} $<TARGET_FILE:qzrare> $<TARGET_FILE:qzrare-cli>)
  set_tests_properties(x11.${name} PROPERTIES TIMEOUT 300)
endforeach()

# The program run as a script: qzrare --export-pdf without a display.
add_test(NAME app.export_pdf COMMAND bash ${CMAKE_SOURCE_DIR}/tests/src/export_pdf_test.sh $<TARGET_FILE:qzrare>
  $<TARGET_FILE:qzrare-cli>)
set_tests_properties(app.export_pdf PROPERTIES TIMEOUT 300)
# The measurement aid: qzrare --memory-after-first-paint.
add_test(NAME app.memory_after_first_paint
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/src/memory_after_first_paint_test.sh $<TARGET_FILE:qzrare> $<TARGET_FILE:qzrare-cli>)
set_tests_properties(app.memory_after_first_paint PROPERTIES TIMEOUT 300)

# Desktop integration: program, launcher entry, workbook MIME types and icons.
include(GNUInstallDirs)
install(TARGETS qzrare RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(UNIX AND NOT APPLE)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/com.cellvane.desktop.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/com.cellvane.desktop.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/qzrare.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME com.cellvane.desktop.svg)
  foreach(size 48 256)
    install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/qzrare-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME com.cellvane.desktop.png)
  endforeach()
endif()

# bench/app_memory_bench.cpp runs the desktop app as a child: once the root
# list of benchmarks has made its target, give it the program's path.
function(qz_link_app_memory_bench)
  if(TARGET bench_app_memory_bench)
    target_compile_definitions(bench_app_memory_bench PRIVATE QZ_APP_PATH="$<TARGET_FILE:qzrare>")
    add_dependencies(bench_app_memory_bench qzrare)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qz_link_app_memory_bench)
