list(APPEND VORLEN_CORE_SOURCES
  installer/InstallerFrontEnd.cpp
  installer/InstallPipeline.cpp
  installer/PlayLinkRegistration.cpp
)
