# cmake "-DFRAGMENTS=a.rc|b.rc" -DOUTPUT=LNG_XXX.DLL -P concat_resources.cmake
# Concatenates resource-script fragments into one script, each introduced
# by a comment naming its source.
string(REPLACE "|" ";" fragments "${FRAGMENTS}")
set(all "")
foreach(f ${fragments})
  file(READ ${f} content)
  get_filename_component(n ${f} NAME)
  string(APPEND all "// ---- ${n}\n${content}\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "${all}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
