# Writes the table of source modification stamps that assertion texts carry.
# Run at every build; the output is replaced only when it changed, so the
# build-stamp file recompiles exactly when a source changed.
file(GLOB_RECURSE files RELATIVE ${SRC_ROOT}
     ${SRC_ROOT}/main/*.cpp ${SRC_ROOT}/main/*.h ${SRC_ROOT}/main/*.c)
list(SORT files)
set(out "// Generated at build time: source path and modification stamp, sorted.\n")
foreach(f IN LISTS files)
  file(TIMESTAMP ${SRC_ROOT}/${f} stamp "%a %b %d %H:%M:%S %Y")
  # The preprocessor's form pads the day with a blank, not a zero.
  string(REGEX REPLACE "^([A-Za-z]+ [A-Za-z]+) 0" "\\1  " stamp "${stamp}")
  string(APPEND out "{\"${f}\", \"${stamp}\"},\n")
endforeach()
file(WRITE ${OUT}.tmp "${out}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.tmp ${OUT})
file(REMOVE ${OUT}.tmp)
