# Run at every build: writes the program's version into OUTPUT, the project version followed by
# "+" and the git commit the tree was built from when git knows it (".dirty" after it when the
# tree differs from that commit): "0.1.0+1a2b3c4d5e6f". Without git it is the project version.
# The file is rewritten only when its text changes, so an unchanged commit compiles nothing.
set(Version "${PROJECT_VERSION}")
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                OUTPUT_VARIABLE Commit OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE Failed ERROR_QUIET)
if(NOT Failed AND Commit)
  string(APPEND Version "+${Commit}")
  execute_process(COMMAND git --no-optional-locks -C "${SOURCE_DIR}" diff --quiet HEAD --
                  RESULT_VARIABLE Dirty ERROR_QUIET)
  if(Dirty)
    string(APPEND Version ".dirty")
  endif()
endif()
set(Text "// Written by cmake/program_version.cmake at build time.\n#include \"pipeline/program_version.h\"\n\nnamespace orvo {\n\nconst char* ProgramVersion() { return \"${Version}\"; }\n\n}  // namespace orvo\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" Old)
endif()
if(NOT Old STREQUAL Text)
  file(WRITE "${OUTPUT}" "${Text}")
endif()
