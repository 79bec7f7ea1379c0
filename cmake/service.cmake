# service/: qzrare-service, the account, settings, relay and update service
# (Qt Core/Network, Qt HttpServer, Qt WebSockets, Qt SQL on SQLite; no Widgets).
find_package(Qt6 REQUIRED COMPONENTS Core Network HttpServer WebSockets Sql Test)
find_package(OpenSSL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBCBOR REQUIRED IMPORTED_TARGET libcbor)

file(GLOB QZ_SERVICE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/service/*.cpp ${CMAKE_SOURCE_DIR}/service/*.h)
list(FILTER QZ_SERVICE_SOURCES EXCLUDE REGEX "/service/main\\.cpp$")
add_library(qz_service STATIC ${QZ_SERVICE_SOURCES})
set_target_properties(qz_service PROPERTIES AUTOMOC ON AUTOGEN_ORIGIN_DEPENDS OFF)
target_include_directories(qz_service PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qz_service PUBLIC Qt6::Core Qt6::Network Qt6::HttpServer Qt6::WebSockets Qt6::Sql
  OpenSSL::Crypto PkgConfig::LIBCBOR qz_updates)
# The key the apps check updates against; publishing checks with it by default.
target_compile_definitions(qz_service PRIVATE QZ_UPDATE_PUBLIC_KEY="${QZ_UPDATE_PUBLIC_KEY}")

add_executable(qzrare-service ${CMAKE_SOURCE_DIR}/service/main.cpp)
target_link_libraries(qzrare-service PRIVATE qz_service)
# ./qz service starts build/qzrare-service.
set_target_properties(qzrare-service PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
install(TARGETS qzrare-service RUNTIME DESTINATION bin)

qz_add_tests(service qz_service Qt6::Test)
# Some tests run the program itself, as an administrator or a deployment would.
if(TARGET service_tests)
  target_compile_definitions(service_tests PRIVATE QZ_SERVICE_PATH="$<TARGET_FILE:qzrare-service>")
  add_dependencies(service_tests qzrare-service)
endif()
