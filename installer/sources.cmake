list(APPEND VORLEN_CORE_SOURCES
  installer/ArchiveUnpack.cpp
  installer/ClientDownload.cpp
  installer/ClientFiles.cpp
  installer/Elevation.cpp
  installer/FileInUse.cpp
  installer/HostsFile.cpp
  installer/InstallerFrontEnd.cpp
  installer/InstallJob.cpp
  installer/InstallLock.cpp
  installer/InstallPipeline.cpp
  installer/PlayLinkRegistration.cpp
  installer/ProgressWindow.cpp
)
