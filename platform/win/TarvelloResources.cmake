# Resource scripts in the build.
#
# tarvello_embed_resources(<target> <ModuleName> <file.rc>)
#   Checks <file.rc> with tarvello-rccheck at build time (a broken script
#   fails the build with its line number), turns it into a byte array in a
#   generated source of <target>, and registers it at load time under
#   <ModuleName>, so that win::Module::embedded("<ModuleName>") finds it.
#   <target> must link Tarvello::platform_win. A relative path is taken
#   from the calling folder.
#
# tarvello_concat_resources(<output> <checked-name> <fragment>...)
#   Writes the concatenation of the fragments (in the order given) to
#   <output> at build time and checks the result; used for language packs.
#   Returns the custom target name in the variable <checked-name>.

set(TARVELLO_RESOURCES_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")

function(tarvello_embed_resources target module_name rc_file)
  get_filename_component(rc_abs ${rc_file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "${target}_${module_name}" ident)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${ident}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND $<TARGET_FILE:tarvello-rccheck> ${rc_abs}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${rc_abs} -DOUTPUT=${out} -DMODULE=${module_name} -DIDENT=${ident}
            -P ${TARVELLO_RESOURCES_CMAKE_DIR}/cmake/embed_resources.cmake
    DEPENDS ${rc_abs} ${TARVELLO_RESOURCES_CMAKE_DIR}/cmake/embed_resources.cmake tarvello-rccheck
    COMMENT "Embedding ${rc_file} as module ${module_name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

function(tarvello_concat_resources output target_var)
  set(fragments ${ARGN})
  set(abs_fragments "")
  foreach(f ${fragments})
    get_filename_component(fa ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND abs_fragments ${fa})
  endforeach()
  list(JOIN abs_fragments "|" joined)
  get_filename_component(out_name ${output} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} "-DFRAGMENTS=${joined}" -DOUTPUT=${output}
            -P ${TARVELLO_RESOURCES_CMAKE_DIR}/cmake/concat_resources.cmake
    COMMAND $<TARGET_FILE:tarvello-rccheck> ${output}
    DEPENDS ${abs_fragments} ${TARVELLO_RESOURCES_CMAKE_DIR}/cmake/concat_resources.cmake tarvello-rccheck
    COMMENT "Building language pack ${out_name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "respack_${out_name}" tname)
  add_custom_target(${tname} ALL DEPENDS ${output})
  set(${target_var} ${tname} PARENT_SCOPE)
endfunction()
