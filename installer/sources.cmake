list(APPEND VORLEN_CORE_SOURCES
  installer/Elevation.cpp
  installer/InstallerFrontEnd.cpp
  installer/InstallPipeline.cpp
  installer/PlayLinkRegistration.cpp
  installer/ProgressWindow.cpp
)
