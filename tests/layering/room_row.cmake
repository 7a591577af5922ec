# tulma_room_row(OUT TARGET ROOM PUBLIC rooms... PRIVATE rooms... OUTSIDE libraries...): a room's
# line as the architecture check compares them, "target|room/|public|private|outside", each
# part sorted and joined with ",". Both the build's list and the table's rows are made with it.
function(tulma_room_row out target room)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "PUBLIC;PRIVATE;OUTSIDE")
  set(row "${target}|${room}")
  foreach(part IN ITEMS arg_PUBLIC arg_PRIVATE arg_OUTSIDE)
    set(items ${${part}})
    list(REMOVE_DUPLICATES items)
    list(SORT items)
    list(JOIN items "," items)
    string(APPEND row "|${items}")
  endforeach()
  set(${out} "${row}" PARENT_SCOPE)
endfunction()
