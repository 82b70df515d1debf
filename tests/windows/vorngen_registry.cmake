# vorngen.exe and the registry of a Wine prefix: what it stores there, as reg.exe sees it,
# and what it makes of values that reg.exe stored.
#
# cmake -DEMULATOR=<wine wrapper> -DVORNGEN=<vorngen.exe> -DWORK_DIR=<folder>
#       [-DGOLDEN_DIR=<tests/golden>] -P vorngen_registry.cmake
cmake_minimum_required(VERSION 3.25)

set(key "HKCU\\Software\\Mirtland\\Vorn")

function(fail message)
    message(SEND_ERROR "FAILED: ${message}")
endfunction()

# Runs a Windows program; sets <prefix>_rc, <prefix>_out and <prefix>_err (raw bytes in
# files <prefix>.out and <prefix>.err of the work folder).
function(run prefix)
    execute_process(COMMAND ${EMULATOR} ${ARGN}
                    WORKING_DIRECTORY ${WORK_DIR}
                    INPUT_FILE /dev/null
                    OUTPUT_FILE ${WORK_DIR}/${prefix}.out
                    ERROR_FILE ${WORK_DIR}/${prefix}.err
                    RESULT_VARIABLE rc)
    file(READ ${WORK_DIR}/${prefix}.out out)
    file(READ ${WORK_DIR}/${prefix}.err err)
    set(${prefix}_rc "${rc}" PARENT_SCOPE)
    set(${prefix}_out "${out}" PARENT_SCOPE)
    set(${prefix}_err "${err}" PARENT_SCOPE)
endfunction()

function(expect_rc prefix expected)
    if(NOT "${${prefix}_rc}" STREQUAL "${expected}")
        fail("${prefix}: exit status ${${prefix}_rc}, expected ${expected}\n"
             "stdout: ${${prefix}_out}\nstderr: ${${prefix}_err}")
    endif()
endfunction()

# Reads the whole key with `reg query` into key_text, once for a group of checks.
macro(query_key)
    run(query reg query "${key}")
    string(REPLACE "\r" "" key_text "${query_out}")
endmacro()

# One value of the key as `reg query` printed it: its type and data.
function(expect_value name type data)
    if(key_text MATCHES "\n +${name} +(REG_[A-Z_]+) +([^\n]*)\n")
        set(actual_type "${CMAKE_MATCH_1}")
        set(actual_data "${CMAKE_MATCH_2}")
    else()
        set(actual_type "(missing)")
        set(actual_data "")
    endif()
    if(NOT actual_type STREQUAL type OR NOT actual_data STREQUAL data)
        fail("${name}: reg query shows ${actual_type} '${actual_data}', expected ${type} '${data}'")
    endif()
endfunction()

function(expect_same_file actual golden)
    file(READ ${actual} actual_hex HEX)
    file(READ ${golden} golden_hex HEX)
    if(NOT actual_hex STREQUAL golden_hex)
        fail("${actual} differs from ${golden}:\n  ${actual_hex}\n  ${golden_hex}")
    endif()
endfunction()

if(NOT DEFINED ENV{WINEPREFIX})
    # The wrapper's own choice for this build folder, named here so that reg.exe and
    # vorngen.exe certainly share it.
    get_filename_component(build_dir ${WORK_DIR}/../../.. ABSOLUTE)
    set(ENV{WINEPREFIX} ${build_dir}/wineprefix)
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run(clean reg delete "${key}" /f)

# --- A fresh user: --set runs the first-run set-up, then stores the values given.
run(set ${VORNGEN} --set WriteFile_Win16=1 --set WriteFile_Mac=1 --set WriteFile_Etc=1
    --set FileName_Win16=win16.reg)
expect_rc(set 0)
query_key()
expect_value(ReadFile REG_DWORD 0x0)
expect_value(FileName_Read REG_SZ iplist.txt)
expect_value(WriteFile_Win32 REG_DWORD 0x1)
expect_value(FileName_Win32 REG_SZ ipmsg32.reg)
expect_value(WriteFile_Win16 REG_DWORD 0x1)
expect_value(FileName_Win16 REG_SZ win16.reg)
expect_value(WriteFile_Mac REG_DWORD 0x1)
expect_value(FileName_Mac REG_SZ ip.bcast)
expect_value(WriteFile_Etc REG_DWORD 0x1)
expect_value(FileName_Etc REG_SZ ip.lst)

run(show ${VORNGEN} --show)
expect_rc(show 0)
string(REPLACE "\r" "" shown "${show_out}")
set(expected_show "ReadFile=0\nFileName_Read=iplist.txt\nWriteFile_Win32=1\n"
    "FileName_Win32=ipmsg32.reg\nWriteFile_Win16=1\nFileName_Win16=win16.reg\n"
    "WriteFile_Mac=1\nFileName_Mac=ip.bcast\nWriteFile_Etc=1\nFileName_Etc=ip.lst\n")
string(CONCAT expected_show ${expected_show})
if(NOT shown STREQUAL expected_show)
    fail("--show printed:\n${shown}")
endif()

# --- A run over two addresses writes the four golden example files, byte for byte.
file(WRITE ${WORK_DIR}/iplist.txt "192.168.1.255\r\n10.0.0.255\r\n")
run(generate ${VORNGEN})
expect_rc(generate 0)
if(GOLDEN_DIR)
    expect_same_file(${WORK_DIR}/ipmsg32.reg ${GOLDEN_DIR}/example.win32.reg)
    expect_same_file(${WORK_DIR}/win16.reg ${GOLDEN_DIR}/example.win16.reg)
    expect_same_file(${WORK_DIR}/ip.bcast ${GOLDEN_DIR}/example.mac.bcast)
    expect_same_file(${WORK_DIR}/ip.lst ${GOLDEN_DIR}/example.etc.lst)
endif()
# The run changed no setting.
query_key()
expect_value(WriteFile_Win32 REG_DWORD 0x1)
expect_value(FileName_Win16 REG_SZ win16.reg)

# --- Reading the files back. A list of twelve is written to all four files; each gives
# it back through vorngen.exe --import, CR LF as they are on standard output. Then the
# Win32 file goes into the registry with the registry editor (regedit /s), and the editor
# exports the BroadCast key (regedit /e) as every current Windows does: UTF-16LE with its
# byte-order mark, "Windows Registry Editor Version 5.00", the keys in the order 0, 1, 10,
# 11, 2, ...; that export gives the list back too, and so do the golden exports.
function(expect_same_bytes prefix expected_file)
    file(READ ${WORK_DIR}/${prefix}.out actual_hex HEX)
    file(READ ${expected_file} expected_hex HEX)
    if(NOT actual_hex STREQUAL expected_hex)
        fail("${prefix}: printed ${actual_hex}\n  expected ${expected_hex}\n${${prefix}_err}")
    endif()
endfunction()

set(twelve "")
foreach(i RANGE 0 11)
    string(APPEND twelve "192.168.${i}.255\r\n")
endforeach()
file(WRITE ${WORK_DIR}/twelve.txt "${twelve}")
run(gen12 ${VORNGEN} twelve.txt)
expect_rc(gen12 0)
foreach(written ipmsg32.reg win16.reg ip.bcast ip.lst)
    run(import_${written} ${VORNGEN} --import ${written})
    expect_rc(import_${written} 0)
    expect_same_bytes(import_${written} ${WORK_DIR}/twelve.txt)
endforeach()

set(broadcast "HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast")
run(clean_hstools reg delete "HKCU\\Software\\HSTools" /f)
run(regedit_import regedit /s ipmsg32.reg)
expect_rc(regedit_import 0)
run(regedit_export regedit /e export.reg "${broadcast}")
expect_rc(regedit_export 0)
file(READ ${WORK_DIR}/export.reg export_hex HEX)
# FF FE, then "Windows Registry Editor Version 5.00" in UTF-16LE
string(HEX "Windows Registry Editor Version 5.00" header_hex)
string(REGEX REPLACE "(..)" "\\100" header_hex "${header_hex}")
string(FIND "${export_hex}" "fffe${header_hex}" at)
if(NOT at EQUAL 0)
    fail("regedit /e did not write a UTF-16LE export: ${export_hex}")
endif()
run(import_export ${VORNGEN} --import export.reg)
expect_rc(import_export 0)
expect_same_bytes(import_export ${WORK_DIR}/twelve.txt)
if(GOLDEN_DIR)
    file(COPY ${GOLDEN_DIR}/regedit5.twelve.reg DESTINATION ${WORK_DIR})
    run(import_golden ${VORNGEN} --import regedit5.twelve.reg)
    expect_rc(import_golden 0)
    expect_same_bytes(import_golden ${WORK_DIR}/twelve.txt)
endif()
run(clean_hstools reg delete "HKCU\\Software\\HSTools" /f)

# --- Checking a list writes nothing: findings exit 1, a clean list 0 with nothing printed.
file(WRITE ${WORK_DIR}/typo.txt "192.168.1.255\r\n192.168.l.255\r\n")
file(READ ${WORK_DIR}/ipmsg32.reg win32_before HEX)
run(check_typo ${VORNGEN} --check typo.txt)
expect_rc(check_typo 1)
string(REPLACE "\r" "" check_text "${check_typo_out}")
if(NOT check_text MATCHES "^typo.txt:2: \"192.168.l.255\": a letter 'l' in the third number; the Mac list carries 192.168.0.0 \\(C0 A8 00 00\\)\n$")
    fail("--check printed:\n${check_typo_out}")
endif()
run(check_clean ${VORNGEN} --check twelve.txt)
expect_rc(check_clean 0)
if(NOT check_clean_out STREQUAL "")
    fail("--check of a clean list printed:\n${check_clean_out}")
endif()
file(READ ${WORK_DIR}/ipmsg32.reg win32_after HEX)
if(NOT win32_before STREQUAL win32_after)
    fail("--check changed ipmsg32.reg")
endif()

# --- Values that reg.exe stores: a REG_EXPAND_SZ name is used literally, a REG_DWORD 7
# counts as on.
run(add reg add "${key}" /v FileName_Win32 /t REG_EXPAND_SZ /d "%TEMP%.reg" /f)
expect_rc(add 0)
run(add reg add "${key}" /v WriteFile_Win32 /t REG_DWORD /d 7 /f)
expect_rc(add 0)
run(add reg add "${key}" /v WriteFile_Win16 /t REG_DWORD /d 0 /f)
expect_rc(add 0)
run(add reg add "${key}" /v WriteFile_Mac /t REG_DWORD /d 0 /f)
expect_rc(add 0)
run(add reg add "${key}" /v WriteFile_Etc /t REG_DWORD /d 0 /f)
expect_rc(add 0)
run(literal ${VORNGEN} iplist.txt)
expect_rc(literal 0)
if(NOT EXISTS "${WORK_DIR}/%TEMP%.reg")
    fail("REG_EXPAND_SZ name not used literally: no file '%TEMP%.reg'\n${literal_out}")
endif()

# --- A switch stored as text: the store's type error, with the value's name, and the run
# stops there: the target before it is written, the ones after it are not touched.
run(add reg add "${key}" /v WriteFile_Mac /t REG_SZ /d 1 /f)
expect_rc(add 0)
run(add reg add "${key}" /v WriteFile_Etc /t REG_DWORD /d 1 /f)
expect_rc(add 0)
file(REMOVE "${WORK_DIR}/%TEMP%.reg")
file(WRITE ${WORK_DIR}/ip.lst "old")
run(badtype ${VORNGEN} iplist.txt)
expect_rc(badtype 2)
# The message's UTF-8 bytes, compared as bytes: "vorngen: 'WriteFile_Mac' のﾃﾞｰﾀ型が不正です"
file(READ ${WORK_DIR}/badtype.err err_hex HEX)
string(HEX "vorngen: 'WriteFile_Mac' のﾃﾞｰﾀ型が不正です" message_hex)
string(FIND "${err_hex}" "${message_hex}" at)
if(NOT at EQUAL 0)
    fail("type error message bytes: ${err_hex}\n  expected to start with ${message_hex}")
endif()
if(NOT EXISTS "${WORK_DIR}/%TEMP%.reg")
    fail("the Win32 target before the failing read was not written")
endif()
file(READ ${WORK_DIR}/ip.lst etc_after)
if(NOT etc_after STREQUAL "old")
    fail("the Etc target after the failing read was touched")
endif()

# --- A switch that is missing: the read failure message.
run(del reg delete "${key}" /v WriteFile_Win32 /f)
expect_rc(del 0)
run(missing ${VORNGEN} iplist.txt)
expect_rc(missing 2)
file(READ ${WORK_DIR}/missing.err err_hex HEX)
string(HEX "vorngen: 'WriteFile_Win32' の取得に失敗しました" message_hex)
string(FIND "${err_hex}" "${message_hex}" at)
if(NOT at EQUAL 0)
    fail("read failure message bytes: ${err_hex}\n  expected to start with ${message_hex}")
endif()

run(clean reg delete "${key}" /f)
