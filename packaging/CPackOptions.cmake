# Read by cpack before it builds: the build it starts (the `preinstall`
# target) uses every core, as make would otherwise run one job at a time.
if(NOT DEFINED ENV{MAKEFLAGS})
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  set(ENV{MAKEFLAGS} -j${cores})
endif()
