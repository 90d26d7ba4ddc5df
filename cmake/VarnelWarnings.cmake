# Warning flags for the project's own targets: varnel_warnings(<target>).
# VARNEL_WERROR turns every warning of these targets into an error (scripts/test sets it; a plain
# user configure leaves it off, so a newer compiler's new warning does not stop a build).
option(VARNEL_WERROR "Treat warnings of the project's own targets as errors" OFF)

function(varnel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
                                           -Wno-missing-field-initializers
                                           $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
                                           $<$<BOOL:${VARNEL_WERROR}>:-Werror>)
endfunction()
