list(APPEND VORLEN_CORE_SOURCES
  installer/InstallerFrontEnd.cpp
)
