# The libFuzzer target NAME built from SOURCE with every idxkit source
# compiled in, so that the library carries the fuzzer's coverage and the
# sanitizers. Included by the index fuzz folders (ndx, ntx, ntxgroup), each
# of which checks for clang first.
function(idxkit_fuzz_target name source)
  file(GLOB lib_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/idxkit/src/*.cpp)
  add_executable(${name} ${source} ${lib_sources})
  target_include_directories(${name} PRIVATE ${TARVELLO_INCLUDE_LINK} ${TARVELLO_GEN_INCLUDE}
    ${CMAKE_SOURCE_DIR}/idxkit/src ${CMAKE_CURRENT_FUNCTION_LIST_DIR})  # fuzz_input.h
  target_compile_definitions(${name} PRIVATE IDXKIT_STATIC_DEFINE)
  target_compile_options(${name} PRIVATE -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  add_dependencies(${name} idxkit)  # its export header
endfunction()
