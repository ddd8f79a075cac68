list(APPEND VORLEN_CORE_SOURCES
  app/ModeDispatch.cpp
)
