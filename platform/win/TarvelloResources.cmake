# Resource scripts in the build.
#
# tarvello_embed_resources(<target> <ModuleName> <file.rc>)
#   Checks <file.rc> with tarvello-rccheck at build time (a broken script
#   fails the build with its line number), puts the headers it includes in
#   place of their #include lines, turns it into a byte array in a
#   generated source of <target>, and registers it at load time under
#   <ModuleName>, so that win::Module::embedded("<ModuleName>") finds it.
#   <target> must link Tarvello::platform_win. A relative path is taken
#   from the calling folder.
#
# tarvello_concat_resources(<output> <checked-name> <fragment>...)
#   Writes the concatenation of the fragments (in the order given, each with
#   the headers it includes in place) to <output> at build time and checks
#   the result; used for language packs.
#   Returns the custom target name in the variable <checked-name>.

set(TARVELLO_RESOURCES_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")

# The headers that the scripts given include (#include "name", relative to
# each script), for the dependencies of a build step. A change of a script
# runs the configuration again, so that the list follows its #include lines.
function(tarvello_resource_headers out_var)
  set(headers "")
  foreach(script ${ARGN})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
    get_filename_component(dir ${script} DIRECTORY)
    file(STRINGS ${script} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" name "${line}")
      get_filename_component(header ${name} ABSOLUTE BASE_DIR ${dir})
      list(APPEND headers ${header})
    endforeach()
  endforeach()
  set(${out_var} ${headers} PARENT_SCOPE)
endfunction()

function(tarvello_embed_resources target module_name rc_file)
  get_filename_component(rc_abs ${rc_file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "${target}_${module_name}" ident)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${ident}.cpp)
  set(joined ${CMAKE_CURRENT_BINARY_DIR}/embedded/${ident}.rc)
  tarvello_resource_headers(headers ${rc_abs})
  add_custom_command(OUTPUT ${out}
    COMMAND $<TARGET_FILE:tarvello-rccheck> ${rc_abs}
    COMMAND $<TARGET_FILE:tarvello-rccheck> --join ${joined} ${rc_abs}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${joined} -DOUTPUT=${out} -DMODULE=${module_name} -DIDENT=${ident}
            -P ${TARVELLO_RESOURCES_CMAKE_DIR}/cmake/embed_resources.cmake
    DEPENDS ${rc_abs} ${headers} ${TARVELLO_RESOURCES_CMAKE_DIR}/cmake/embed_resources.cmake tarvello-rccheck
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
  tarvello_resource_headers(headers ${abs_fragments})
  get_filename_component(out_name ${output} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND $<TARGET_FILE:tarvello-rccheck> --join ${output} ${abs_fragments}
    DEPENDS ${abs_fragments} ${headers} tarvello-rccheck
    COMMENT "Building language pack ${out_name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "respack_${out_name}" tname)
  add_custom_target(${tname} ALL DEPENDS ${output})
  set(${target_var} ${tname} PARENT_SCOPE)
endfunction()
