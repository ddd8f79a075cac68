list(APPEND VORLEN_CORE_SOURCES
  launcher/PlayLink.cpp
)
