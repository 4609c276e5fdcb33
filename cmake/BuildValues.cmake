# Values fixed at build time. Packagers may set any of them with -D on the cmake command line.
# They are compiled into one small configuration unit per variant (see quorvi_add_build_config).

# Every settings archive key ends with this suffix: stored settings depend on it, so never change it.
set(QUORVI_ARCHIVE_KEY_SUFFIX "17b8c26716f966acd688b8c811fd83c0" CACHE STRING
    "32 lowercase hexadecimal digits appended to every settings archive key")
string(LENGTH "${QUORVI_ARCHIVE_KEY_SUFFIX}" _suffix_length)
if(NOT QUORVI_ARCHIVE_KEY_SUFFIX MATCHES "^[0-9a-f]+$" OR NOT _suffix_length EQUAL 32)
  message(FATAL_ERROR "QUORVI_ARCHIVE_KEY_SUFFIX must be 32 lowercase hexadecimal digits")
endif()

# The sandbox variant talks to quorvi-sandbox on loopback at this port.
set(QUORVI_SANDBOX_PORT "47800" CACHE STRING "Port of quorvi-sandbox for the sandbox variant")

# quorvi_add_build_config(<target> REAL|SANDBOX): the objects holding buildConfig() for one variant.
function(quorvi_add_build_config target variant)
  if(variant STREQUAL "REAL")
    set(QUORVI_CFG_VARIANT "quorvi")
    set(QUORVI_CFG_SETTINGS_DIR "quorvi")
    set(QUORVI_CFG_CREDENTIAL_SCHEMA "com.zandel.quorvi.Credential")
    set(QUORVI_CFG_INSTANCE "com.zandel.quorvi")
    set(QUORVI_CFG_AUDIO_FALLBACK_TO_NULL "false")
  elseif(variant STREQUAL "SANDBOX")
    set(QUORVI_CFG_VARIANT "quorvi-sandbox")
    set(QUORVI_CFG_SETTINGS_DIR "quorvi-sandbox")
    set(QUORVI_CFG_CREDENTIAL_SCHEMA "com.zandel.quorvi.sandbox.Credential")
    set(QUORVI_CFG_INSTANCE "com.zandel.quorvi.sandbox")
    set(QUORVI_CFG_AUDIO_FALLBACK_TO_NULL "true")
  else()
    message(FATAL_ERROR "unknown variant ${variant}")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  configure_file("${PROJECT_SOURCE_DIR}/src/base/BuildConfig.cpp.in" "${out}" @ONLY)
  # Object files, not an archive: the core refers to buildConfig(), so it must not depend on link order.
  add_library(${target} OBJECT "${out}")
  target_link_libraries(${target} PUBLIC quorvi_core PRIVATE quorvi_options)
endfunction()
