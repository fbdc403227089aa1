# Warnings for our own targets only; third-party headers come in as system includes. CI builds
# with MOXE_WERROR, so that a warning fails the build instead of scrolling past.
option(MOXE_WERROR "Treat warnings of our own targets as errors" OFF)
function(moxe_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    if(MOXE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
