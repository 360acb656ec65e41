# Writes share/applications/sentinex.desktop under the install prefix, with Exec= naming the
# installed monitor. Run by `cmake --install`, which sets the prefix and DESTDIR.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(program "${prefix}/${SENTINEX_PROGRAM_FOLDER}/sentinex")

# A quoted argument of Exec= escapes " ` $ and \ with a backslash; the value as a whole then
# doubles every backslash.
set(quoted "")
string(LENGTH "${program}" length)
math(EXPR last "${length} - 1")
foreach(i RANGE 0 ${last})
    string(SUBSTRING "${program}" ${i} 1 c)
    if(c STREQUAL "\\")
        string(APPEND quoted "\\\\\\\\")
    elseif(c STREQUAL "\"" OR c STREQUAL "`" OR c STREQUAL "$")
        string(APPEND quoted "\\\\${c}")
    else()
        string(APPEND quoted "${c}")
    endif()
endforeach()

file(READ "${SENTINEX_DESKTOP_TEMPLATE}" entry)
string(REPLACE "@SENTINEX_EXEC@" "\"${quoted}\"" entry "${entry}")
set(target "$ENV{DESTDIR}${prefix}/share/applications/sentinex.desktop")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${entry}")
