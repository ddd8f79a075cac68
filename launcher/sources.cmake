list(APPEND VORLEN_CORE_SOURCES
  launcher/ClientCommandLine.cpp
  launcher/PlayLink.cpp
)
