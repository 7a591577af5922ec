# tulma_find_python(VARIABLE IMPORTS DESCRIPTION): the python3 the tests run their second models
# with, kept in the cache as VARIABLE unless given there: the first of Debian's own interpreter
# (/usr/bin/python3, which sees Debian's Python modules) and the python3 on PATH that runs
# "import IMPORTS". VARIABLE stays empty when none does; the caller says what to install.
function(tulma_find_python variable imports description)
  set(${variable} "" CACHE FILEPATH "${description}")
  if(${variable})
    return()
  endif()
  foreach(candidate /usr/bin/python3 python3)
    find_program(candidate_path NAMES ${candidate} NO_CACHE)
    if(candidate_path)
      execute_process(COMMAND ${candidate_path} -c "import ${imports}"
                      RESULT_VARIABLE imported OUTPUT_QUIET ERROR_QUIET)
      if(imported EQUAL 0)
        set(${variable} ${candidate_path} CACHE FILEPATH "${description}" FORCE)
        return()
      endif()
    endif()
    unset(candidate_path)
  endforeach()
endfunction()
