# Checks one deployment's settings and writes them into a C++ header.
# Used at configure time (include) for the shipped deployment and at build time
# (cmake -P) for deployments whose archive is only known once it is built.
#
# Inputs: VORLEN_GAME_DOMAIN, VORLEN_CDN_DOWNLOAD_URL, VORLEN_SERVER_DOWNLOAD_URL (may be
# empty), VORLEN_EXPECTED_ARCHIVE_SIZE, VORLEN_EXPECTED_ARCHIVE_SHA256, VORLEN_GAME_SERVER_ADDRESS,
# VORLEN_STALE_HOST_FRAGMENT, VORLEN_VERSION_TAG, VORLEN_SETTINGS_TEMPLATE, VORLEN_SETTINGS_OUTPUT.
# With VORLEN_ARCHIVE set, size and hash are taken from that file instead.

function(vorlen_settings_error name value why)
  message(FATAL_ERROR "Build setting ${name}=\"${value}\" is not usable: ${why}")
endfunction()

# Role prefixes of the ten service host names; they are redirected in this order.
set(VORLEN_HOST_ROLES api logging clientsettings versioncompatibility data
    clientsettingscdn ephemeralcounters metrics gamejoin auth)

if(VORLEN_ARCHIVE)
  file(SIZE "${VORLEN_ARCHIVE}" VORLEN_EXPECTED_ARCHIVE_SIZE)
  file(SHA256 "${VORLEN_ARCHIVE}" VORLEN_EXPECTED_ARCHIVE_SHA256)
endif()

set(label "[a-z0-9]([a-z0-9-]*[a-z0-9])?")
if(NOT VORLEN_GAME_DOMAIN MATCHES "^${label}(\\.${label})+$")
  vorlen_settings_error(VORLEN_GAME_DOMAIN "${VORLEN_GAME_DOMAIN}"
    "expected a lower-case internet domain such as vorlen.example")
endif()

# Only characters that need no escaping in a C++ literal, a command line, XML or JSON.
set(urlChars "[A-Za-z0-9._~:/?#@!$'()*+,;=%-]")
string(REPEAT "[0-9]" 18 fileId)
string(REPEAT "[A-Za-z]" 16 fileToken)
if(NOT VORLEN_CDN_DOWNLOAD_URL MATCHES "^https://[a-z0-9.-]+(:[0-9]+)?/user_upload_by_module/session_file/${fileId}/${fileToken}\\.zip$")
  vorlen_settings_error(VORLEN_CDN_DOWNLOAD_URL "${VORLEN_CDN_DOWNLOAD_URL}"
    "expected https://HOST/user_upload_by_module/session_file/<18 digits>/<16 letters>.zip")
endif()
if(NOT "${VORLEN_SERVER_DOWNLOAD_URL}" STREQUAL "" AND
   NOT VORLEN_SERVER_DOWNLOAD_URL MATCHES "^https://[a-z0-9.-]+(:[0-9]+)?/${urlChars}*$")
  vorlen_settings_error(VORLEN_SERVER_DOWNLOAD_URL "${VORLEN_SERVER_DOWNLOAD_URL}"
    "expected an https:// URL, or nothing for https://www.<domain>/download/client.zip")
endif()

if("${VORLEN_SERVER_DOWNLOAD_URL}" STREQUAL "")
  set(VORLEN_SERVER_DOWNLOAD_URL "https://www.${VORLEN_GAME_DOMAIN}/download/client.zip")
endif()

if(NOT VORLEN_EXPECTED_ARCHIVE_SIZE MATCHES "^[1-9][0-9]*$" OR VORLEN_EXPECTED_ARCHIVE_SIZE GREATER 1099511627776)
  vorlen_settings_error(VORLEN_EXPECTED_ARCHIVE_SIZE "${VORLEN_EXPECTED_ARCHIVE_SIZE}"
    "expected a byte count in decimal digits")
endif()
if(NOT VORLEN_EXPECTED_ARCHIVE_SHA256 MATCHES "^[0-9A-Fa-f]+$")
  vorlen_settings_error(VORLEN_EXPECTED_ARCHIVE_SHA256 "${VORLEN_EXPECTED_ARCHIVE_SHA256}"
    "expected 64 hexadecimal digits")
endif()
string(LENGTH "${VORLEN_EXPECTED_ARCHIVE_SHA256}" hashLength)
if(NOT hashLength EQUAL 64)
  vorlen_settings_error(VORLEN_EXPECTED_ARCHIVE_SHA256 "${VORLEN_EXPECTED_ARCHIVE_SHA256}"
    "expected 64 hexadecimal digits, got ${hashLength}")
endif()
string(TOLOWER "${VORLEN_EXPECTED_ARCHIVE_SHA256}" VORLEN_EXPECTED_ARCHIVE_SHA256)

set(octet "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])")
if(NOT VORLEN_GAME_SERVER_ADDRESS MATCHES "^${octet}\\.${octet}\\.${octet}\\.${octet}$")
  vorlen_settings_error(VORLEN_GAME_SERVER_ADDRESS "${VORLEN_GAME_SERVER_ADDRESS}"
    "expected a dotted-decimal IPv4 address such as 203.0.113.10")
endif()

string(LENGTH "${VORLEN_STALE_HOST_FRAGMENT}" fragmentLength)
if(NOT fragmentLength EQUAL 10 OR NOT VORLEN_STALE_HOST_FRAGMENT MATCHES "^[A-Za-z0-9._-]+$")
  vorlen_settings_error(VORLEN_STALE_HOST_FRAGMENT "${VORLEN_STALE_HOST_FRAGMENT}"
    "expected exactly 10 host-name characters")
endif()
# The fragment drops hosts-file lines: it must never match the lines this program writes.
string(FIND "${VORLEN_GAME_SERVER_ADDRESS}" "${VORLEN_STALE_HOST_FRAGMENT}" at)
if(NOT at EQUAL -1)
  vorlen_settings_error(VORLEN_STALE_HOST_FRAGMENT "${VORLEN_STALE_HOST_FRAGMENT}"
    "it occurs in VORLEN_GAME_SERVER_ADDRESS")
endif()
foreach(role IN LISTS VORLEN_HOST_ROLES)
  string(FIND "${role}.${VORLEN_GAME_DOMAIN}" "${VORLEN_STALE_HOST_FRAGMENT}" at)
  if(NOT at EQUAL -1)
    vorlen_settings_error(VORLEN_STALE_HOST_FRAGMENT "${VORLEN_STALE_HOST_FRAGMENT}"
      "it occurs in the redirected host name ${role}.${VORLEN_GAME_DOMAIN}")
  endif()
endforeach()

if(NOT VORLEN_VERSION_TAG MATCHES "^[A-Za-z0-9.:/-]+$")
  vorlen_settings_error(VORLEN_VERSION_TAG "${VORLEN_VERSION_TAG}"
    "expected letters, digits, '.', ':', '/' or '-'")
endif()

configure_file("${VORLEN_SETTINGS_TEMPLATE}" "${VORLEN_SETTINGS_OUTPUT}" @ONLY)
# At build time the header is a rule's output: configure_file leaves an unchanged file as it
# was, older than the archive it was hashed from, and the rule would run again in the same build.
if(VORLEN_ARCHIVE)
  file(TOUCH "${VORLEN_SETTINGS_OUTPUT}")
endif()
