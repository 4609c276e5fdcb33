# Values fixed at build time. Packagers may set any of them with -D on the cmake command line.
# They are compiled into one small configuration unit per variant (see quorvi_add_build_config).

# Every settings archive key ends with this suffix: stored settings depend on it, so never change it.
set(QUORVI_ARCHIVE_KEY_SUFFIX "17b8c26716f966acd688b8c811fd83c0" CACHE STRING
    "32 lowercase hexadecimal digits appended to every settings archive key")
string(LENGTH "${QUORVI_ARCHIVE_KEY_SUFFIX}" _suffix_length)
if(NOT QUORVI_ARCHIVE_KEY_SUFFIX MATCHES "^[0-9a-f]+$" OR NOT _suffix_length EQUAL 32)
  message(FATAL_ERROR "QUORVI_ARCHIVE_KEY_SUFFIX must be 32 lowercase hexadecimal digits")
endif()

# The services. Public addresses default to the real services; the application id, API key and shared
# secret default to clearly named placeholders: the project has no registered keys of its own, so a
# packager sets them (see the README).
set(QUORVI_VK_METHOD_ENDPOINT "https://api.vk.com/method/" CACHE STRING "VK method endpoint (path ends in /method/)")
set(QUORVI_VK_AUTHORIZE_PAGE "https://oauth.vk.com/authorize" CACHE STRING "VK authorisation page")
set(QUORVI_VK_APP_ID "unset-vk-app-id" CACHE STRING "Registered VK application id (a decimal number)")
set(QUORVI_VK_RELAY_PAGE "https://quorvi.zandel.com/auth/" CACHE STRING "The sign-in relay page (path /auth/)")
set(QUORVI_VK_WEB_SITE "https://vk.com/" CACHE STRING "VK's web site")
set(QUORVI_LASTFM_ENDPOINT "https://ws.audioscrobbler.com/2.0/" CACHE STRING "Last.fm endpoint (path /2.0/)")
set(QUORVI_LASTFM_AUTHORIZE_PAGE "https://www.last.fm/api/auth/" CACHE STRING "Last.fm authorisation page")
set(QUORVI_LASTFM_API_KEY "unset-lastfm-api-key" CACHE STRING "Last.fm API key")
set(QUORVI_LASTFM_SHARED_SECRET "unset-lastfm-shared-secret" CACHE STRING "Last.fm shared secret")
set(QUORVI_LASTFM_WEB_SITE "https://www.last.fm/" CACHE STRING "Last.fm's web site")
set(QUORVI_HOME_PAGE "https://quorvi.zandel.com/" CACHE STRING "The maker's home page")
set(QUORVI_TRACK_PAGE "https://quorvi.zandel.com/track" CACHE STRING "The maker's track page (path /track)")
set(QUORVI_SUPPORT_PAGE "https://quorvi.zandel.com/support" CACHE STRING "The maker's support page")
set(QUORVI_AUTHOR_CREDIT "unset-author-credit" CACHE STRING "The author-credit string searched for")
set(QUORVI_AUTHOR_PROFILE_PAGE "https://vk.com/" CACHE STRING "The author's VK profile page")
if(NOT QUORVI_VK_APP_ID MATCHES "^[0-9]+$")
  message(STATUS "QUORVI_VK_APP_ID is not set: VK sign-in of the real variant will not work until a packager sets it")
endif()

# The sandbox variant talks to quorvi-sandbox on loopback at this port (VK and the pages), the next
# one (Last.fm) and the one after (the streams, named in VK's answers). A run moves it with the
# environment variable of the same name.
set(QUORVI_SANDBOX_PORT "47800" CACHE STRING "Port of quorvi-sandbox for the sandbox variant")
if(NOT QUORVI_SANDBOX_PORT MATCHES "^[1-9][0-9]*$" OR QUORVI_SANDBOX_PORT GREATER 65533)
  message(FATAL_ERROR "QUORVI_SANDBOX_PORT must be a port from 1 to 65533")
endif()

# quorvi_add_build_config(<target> REAL|SANDBOX): the objects holding buildConfig() for one variant.
function(quorvi_add_build_config target variant)
  if(variant STREQUAL "REAL")
    set(QUORVI_CFG_VARIANT "quorvi")
    set(QUORVI_CFG_SETTINGS_DIR "quorvi")
    set(QUORVI_CFG_CREDENTIAL_SCHEMA "com.zandel.quorvi.Credential")
    set(QUORVI_CFG_INSTANCE "com.zandel.quorvi")
    set(QUORVI_CFG_MPRIS_NAME "quorvi")
    set(QUORVI_CFG_URL_SCHEME "com.zandel.quorvi")
    set(QUORVI_CFG_APPLICATION_NAME "Quorvi")
    set(QUORVI_CFG_AUDIO_FALLBACK_TO_NULL "false")
    set(QUORVI_CFG_SANDBOX_PORT 0)
    foreach(v VK_METHOD_ENDPOINT VK_AUTHORIZE_PAGE VK_APP_ID VK_RELAY_PAGE VK_WEB_SITE LASTFM_ENDPOINT
              LASTFM_AUTHORIZE_PAGE LASTFM_API_KEY LASTFM_SHARED_SECRET LASTFM_WEB_SITE HOME_PAGE
              TRACK_PAGE SUPPORT_PAGE AUTHOR_CREDIT AUTHOR_PROFILE_PAGE)
      set(QUORVI_CFG_${v} "${QUORVI_${v}}")
    endforeach()
  elseif(variant STREQUAL "SANDBOX")
    set(QUORVI_CFG_VARIANT "quorvi-demo")
    set(QUORVI_CFG_SETTINGS_DIR "quorvi-demo")
    set(QUORVI_CFG_CREDENTIAL_SCHEMA "com.zandel.quorvi.sandbox.Credential")
    set(QUORVI_CFG_INSTANCE "com.zandel.quorvi.sandbox")
    set(QUORVI_CFG_MPRIS_NAME "quorvi.sandbox")
    # Its own scheme: a sign-in meant for the real app never reaches the demo, nor the other way.
    set(QUORVI_CFG_URL_SCHEME "com.zandel.quorvi.sandbox")
    set(QUORVI_CFG_APPLICATION_NAME "Quorvi Demo")
    set(QUORVI_CFG_AUDIO_FALLBACK_TO_NULL "true")
    set(QUORVI_CFG_SANDBOX_PORT ${QUORVI_SANDBOX_PORT})
    # Every address points at quorvi-sandbox; its keys are the ones the sandbox accepts.
    set(site "http://127.0.0.1:${QUORVI_SANDBOX_PORT}")
    math(EXPR lastfm_port "${QUORVI_SANDBOX_PORT} + 1")
    set(QUORVI_CFG_VK_METHOD_ENDPOINT "${site}/method/")
    set(QUORVI_CFG_VK_AUTHORIZE_PAGE "${site}/authorize")
    set(QUORVI_CFG_VK_APP_ID "4242")
    set(QUORVI_CFG_VK_RELAY_PAGE "${site}/auth/")
    set(QUORVI_CFG_VK_WEB_SITE "${site}/vk/")
    set(QUORVI_CFG_LASTFM_ENDPOINT "http://127.0.0.1:${lastfm_port}/2.0/")
    set(QUORVI_CFG_LASTFM_AUTHORIZE_PAGE "${site}/api/auth/")
    set(QUORVI_CFG_LASTFM_API_KEY "sandbox-lastfm-api-key")
    set(QUORVI_CFG_LASTFM_SHARED_SECRET "sandbox-lastfm-shared-secret")
    set(QUORVI_CFG_LASTFM_WEB_SITE "${site}/lastfm/")
    set(QUORVI_CFG_HOME_PAGE "${site}/")
    set(QUORVI_CFG_TRACK_PAGE "${site}/track")
    set(QUORVI_CFG_SUPPORT_PAGE "${site}/support")
    set(QUORVI_CFG_AUTHOR_CREDIT "Sandbox Author")
    set(QUORVI_CFG_AUTHOR_PROFILE_PAGE "${site}/vk/author")
  else()
    message(FATAL_ERROR "unknown variant ${variant}")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  configure_file("${PROJECT_SOURCE_DIR}/src/base/BuildConfig.cpp.in" "${out}" @ONLY)
  # Object files, not an archive: the core refers to buildConfig(), so it must not depend on link order.
  add_library(${target} OBJECT "${out}")
  target_link_libraries(${target} PUBLIC quorvi_core PRIVATE quorvi_options)
endfunction()
