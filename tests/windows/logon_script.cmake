# The logon script of the admin guide (docs/admin-guide.md), as the guide prints it, in a
# throw-away Wine prefix: it imports the Win32 file that vorngen.exe wrote from a list of
# twelve, and then the file of a list of three, after which the BroadCast key holds the
# three keys of the later list alone. The later file imported without the script's
# delete, as a plain regedit /s, leaves nine keys of the earlier list behind.
#
# cmake -DEMULATOR=<wine wrapper> -DVORNGEN=<vorngen.exe> -DWORK_DIR=<folder>
#       -DGUIDE=<docs/admin-guide.md> -P logon_script.cmake
cmake_minimum_required(VERSION 3.25)

set(settings "HKCU\\Software\\Mirtland\\Vorn")
set(hstools "HKCU\\Software\\HSTools")
set(broadcast "HKCU\\Software\\HSTools\\IPMsg\\BroadCast")

function(fail message)
    message(SEND_ERROR "FAILED: ${message}")
endfunction()

# Runs a Windows program in the work folder; sets <prefix>_rc and <prefix>_out (standard
# output and standard error together, CR taken out).
function(run prefix)
    execute_process(COMMAND ${EMULATOR} ${ARGN}
                    WORKING_DIRECTORY ${WORK_DIR}
                    INPUT_FILE /dev/null
                    OUTPUT_VARIABLE out
                    ERROR_VARIABLE out
                    RESULT_VARIABLE rc)
    string(REPLACE "\r" "" out "${out}")
    set(${prefix}_rc "${rc}" PARENT_SCOPE)
    set(${prefix}_out "${out}" PARENT_SCOPE)
endfunction()

function(expect_rc prefix expected)
    if(NOT "${${prefix}_rc}" STREQUAL "${expected}")
        fail("${prefix}: exit status ${${prefix}_rc}, expected ${expected}\n${${prefix}_out}")
    endif()
endfunction()

# The numbered keys below BroadCast as "index=address" in the order of their indexes, in
# the variable `keys`, as reg.exe lists them.
function(read_keys)
    run(query reg query "${broadcast}" /s)
    string(REGEX MATCHALL "\\\\BroadCast\\\\[0-9]+\n +\\([^)\n]*\\) +REG_SZ +[^\n]*" found
           "${query_out}")
    set(pairs "")
    foreach(entry IN LISTS found)
        string(REGEX REPLACE "^\\\\BroadCast\\\\([0-9]+)\n +\\([^)\n]*\\) +REG_SZ +(.*)$"
               "\\1;\\2" parts "${entry}")
        list(GET parts 0 index)
        list(GET parts 1 address)
        # Sorted by index as a number: padded to nine digits, the most a client reads.
        string(LENGTH "${index}" digits)
        math(EXPR pad "9 - ${digits}")
        string(REPEAT "0" ${pad} zeros)
        list(APPEND pairs "${zeros}${index}=${address}")
    endforeach()
    list(SORT pairs)
    list(TRANSFORM pairs REPLACE "^0+([0-9])" "\\1")
    set(keys "${pairs}" PARENT_SCOPE)
endfunction()

# The keys of a list: "0=ADDRESS0;1=ADDRESS1;...".
function(keys_of variable)
    set(pairs "")
    set(index 0)
    foreach(address IN LISTS ARGN)
        list(APPEND pairs "${index}=${address}")
        math(EXPR index "${index} + 1")
    endforeach()
    set(${variable} "${pairs}" PARENT_SCOPE)
endfunction()

function(expect_keys what expected)
    read_keys()
    if(NOT keys STREQUAL expected)
        string(REPLACE ";" "\n  " shown "${keys}")
        string(REPLACE ";" "\n  " wanted "${expected}")
        fail("${what}: the BroadCast key holds\n  ${shown}\nexpected\n  ${wanted}")
    endif()
endfunction()

# Writes the Win32 file of a list with vorngen.exe, as ipmsg32.reg in the work folder.
function(write_win32_file name)
    set(text "")
    foreach(address IN LISTS ARGN)
        string(APPEND text "${address}\r\n")
    endforeach()
    file(WRITE ${WORK_DIR}/${name}.txt "${text}")
    run(write_${name} ${VORNGEN} ${name}.txt)
    expect_rc(write_${name} 0)
endfunction()

if(NOT DEFINED ENV{WINEPREFIX})
    # The wrapper's own choice for this build folder, named here so that every program of
    # the test certainly shares it.
    get_filename_component(build_dir ${WORK_DIR}/../../.. ABSOLUTE)
    set(ENV{WINEPREFIX} ${build_dir}/wineprefix)
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# The guide's script: its one block of batch commands, with the share that it names as the
# work folder, which Wine reaches through drive Z:.
file(READ ${GUIDE} guide)
if(NOT guide MATCHES "\n```bat\n([^`]*)```")
    fail("${GUIDE} holds no ```bat block")
    return()
endif()
set(script "${CMAKE_MATCH_1}")
set(share "\\\\fileserver\\ipmsg\\")
string(FIND "${script}" "${share}" at)
if(at EQUAL -1)
    fail("the guide's script names no file on ${share}:\n${script}")
endif()
string(REPLACE "/" "\\" work_dir_windows "Z:${WORK_DIR}\\")
string(REPLACE "${share}" "${work_dir_windows}" script "${script}")
string(REPLACE "\n" "\r\n" script "${script}")
file(WRITE ${WORK_DIR}/logon.cmd "${script}")

# A fresh user: no settings of Vorn (a first run writes only ipmsg32.reg) and no key of the
# messenger.
run(clean reg delete "${settings}" /f)
run(clean reg delete "${hstools}" /f)

set(twelve "")
foreach(i RANGE 0 11)
    list(APPEND twelve "192.168.${i}.255")
endforeach()
set(three 10.0.0.255 10.0.1.255 10.0.2.255)
keys_of(twelve_keys ${twelve})
keys_of(three_keys ${three})

# The first logon: there is no BroadCast key to delete yet, and the script says nothing.
write_win32_file(twelve ${twelve})
run(first_logon cmd /c logon.cmd)
expect_rc(first_logon 0)
if(NOT first_logon_out STREQUAL "")
    fail("the script printed on the first logon:\n${first_logon_out}")
endif()
expect_keys("after the first logon" "${twelve_keys}")

# The list shrinks to three. Imported as it is, the new file leaves the keys 3 to 11.
write_win32_file(three ${three})
run(plain_import regedit /s ipmsg32.reg)
expect_rc(plain_import 0)
list(SUBLIST twelve_keys 3 9 left_over)
expect_keys("after a plain import of the shorter list" "${three_keys};${left_over}")

# The next logon: the script's delete, then the import, leave the three keys alone.
run(next_logon cmd /c logon.cmd)
expect_rc(next_logon 0)
if(NOT next_logon_out STREQUAL "")
    fail("the script printed on the next logon:\n${next_logon_out}")
endif()
expect_keys("after the next logon" "${three_keys}")

run(clean reg delete "${hstools}" /f)
run(clean reg delete "${settings}" /f)
