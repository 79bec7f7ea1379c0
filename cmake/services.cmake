# services/: the window's side of the connected services (account, settings
# sync, relay, bot tools, activity).
find_package(OpenSSL REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Network Concurrent WebSockets)
file(GLOB_RECURSE QZ_SERVICES_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/services/*.cpp)
# The scripted bot's one HTTP call stands apart, so qzrare-cli links Qt Network
# for its `bot` command and nothing else of this layer.
list(FILTER QZ_SERVICES_SOURCES EXCLUDE REGEX "/services/bots/bot_call\\.cpp$")
add_library(qz_bot_call STATIC ${CMAKE_SOURCE_DIR}/services/bots/bot_call.cpp)
target_include_directories(qz_bot_call PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qz_bot_call PUBLIC Qt6::Core Qt6::Network nlohmann_json::nlohmann_json)
add_library(qz_services STATIC ${QZ_SERVICES_SOURCES})
target_include_directories(qz_services PUBLIC ${CMAKE_SOURCE_DIR})
set_target_properties(qz_services PROPERTIES AUTOMOC ON AUTOGEN_ORIGIN_DEPENDS OFF)
target_link_libraries(qz_services PUBLIC qz_bot_call qz_files PkgConfig::SODIUM OpenSSL::Crypto ICU::uc Qt6::Core Qt6::Network Qt6::Concurrent Qt6::WebSockets
  nlohmann_json::nlohmann_json)
# The account tests run against a real qzrare-service and the host's listener.
qz_add_tests(services qz_services qz_service qz_host Qt6::Test Qt6::WebSockets)
