list(APPEND VORLEN_CORE_SOURCES
  common/CommandLineQuoting.cpp
  common/DirectoryTree.cpp
  common/InstallLayout.cpp
  common/Leftovers.cpp
  common/Settings.cpp
  common/Utf8File.cpp
)
