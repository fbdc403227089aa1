# Warnings for our own targets only; third-party headers come in as system includes. CI builds
# with MOXE_WERROR, so that a warning fails the build instead of scrolling past.
option(MOXE_WERROR "Treat warnings of our own targets as errors" OFF)
function(moxe_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    if(MOXE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(MOXE_SANITIZE)
        # The sanitizers' instrumentation makes GCC 12 report uninitialized members inside the
        # standard library's own std::function and std::regex code: false reports that would
        # fail the sanitizer build under MOXE_WERROR. The plain build keeps the warning.
        target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
endfunction()
