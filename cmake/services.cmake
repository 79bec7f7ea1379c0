# services/: the window's side of the connected services (account, settings
# sync, relay, bot tools, activity).
find_package(OpenSSL REQUIRED)
file(GLOB_RECURSE QZ_SERVICES_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/services/*.cpp)
add_library(qz_services STATIC ${QZ_SERVICES_SOURCES})
target_include_directories(qz_services PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qz_services PUBLIC qz_files OpenSSL::Crypto ICU::uc nlohmann_json::nlohmann_json)
qz_add_tests(services qz_services)
