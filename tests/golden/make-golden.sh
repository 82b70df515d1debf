#!/bin/sh
# Writes the golden files from their byte-by-byte description, independently of the
# program's writers. Each line of a text file is printed with printf '%s\r\n', so
# backslashes and quotes in the arguments are taken literally; binary bytes are given as
# octal escapes in the format string. Run it in this folder; the files are committed.
set -eu
cd "$(dirname "$0")"

line() { printf '%s\r\n' "$@"; }
w32() {  # w32 INDEX TEXT: one subkey of the Win32 registry file
    line "[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\$1]"
    line "\"\"=\"$2\""
}
w16() {  # w16 INDEX TEXT: one line of the Win16 registry file
    line "HKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast\\$1 = $2"
}

# --- The two-line example: 192.168.1.255 and 10.0.0.255 ---------------------------------
{ line REGEDIT4; w32 0 192.168.1.255; w32 1 10.0.0.255; } > example.win32.reg
{ line REGEDIT; w16 0 192.168.1.255; w16 1 10.0.0.255; } > example.win16.reg
# count 3, FF FF FF FF, C0 A8 01 FF, 0A 00 00 FF, end mark
printf '\000\003\377\377\377\377\300\250\001\377\012\000\000\377\000' > example.mac.bcast
line 255.255.255.255,192.168.1.255,10.0.0.255 > example.etc.lst

# --- The empty list -------------------------------------------------------------------
line REGEDIT4 > empty.win32.reg
line REGEDIT > empty.win16.reg
printf '\000\001\377\377\377\377\000' > empty.mac.bcast
line 255.255.255.255 > empty.etc.lst

# --- The edge list: thirteen lines, see edge.list.txt -----------------------------------
#  0  192.168.1.255
#  1  (empty)
#  2  " 10.0.0.255 " (a blank before and after)
#  3  a"b\c
#  4  the Shift-JIS bytes 93 8C 8B 9E
#  5  172.16.255.255
#  6  256.300.-1.1000
#  7  192.168.010.255
#  8  192 168 1 255
#  9  10.1.2.3 main office
# 10  1.2.3.4
# 11  4294967296.1.1.1
# 12  1.2.x.4
SJIS=$(printf '\223\214\213\236')
{
    line 192.168.1.255
    line ''
    line ' 10.0.0.255 '
    line 'a"b\c'
    line "$SJIS"
    line 172.16.255.255
    line 256.300.-1.1000
    line 192.168.010.255
    line '192 168 1 255'
    line '10.1.2.3 main office'
    line 1.2.3.4
    line 4294967296.1.1.1
    line 1.2.x.4
} > edge.list.txt
{
    line REGEDIT4
    w32 0 192.168.1.255
    w32 1 ''
    w32 2 ' 10.0.0.255 '
    w32 3 'a"b\c'
    w32 4 "$SJIS"
    w32 5 172.16.255.255
    w32 6 256.300.-1.1000
    w32 7 192.168.010.255
    w32 8 '192 168 1 255'
    w32 9 '10.1.2.3 main office'
    w32 10 1.2.3.4
    w32 11 4294967296.1.1.1
    w32 12 1.2.x.4
} > edge.win32.reg
{
    line REGEDIT
    w16 0 192.168.1.255
    w16 1 ''
    w16 2 ' 10.0.0.255 '
    w16 3 'a"b\c'
    w16 4 "$SJIS"
    w16 5 172.16.255.255
    w16 6 256.300.-1.1000
    w16 7 192.168.010.255
    w16 8 '192 168 1 255'
    w16 9 '10.1.2.3 main office'
    w16 10 1.2.3.4
    w16 11 4294967296.1.1.1
    w16 12 1.2.x.4
} > edge.win16.reg
{
    printf '\000\016'            # count 14 = 13 lines + the fixed entry
    printf '\377\377\377\377'    # 255.255.255.255
    printf '\300\250\001\377'    #  0  192.168.1.255
    printf '\000\000\000\000'    #  1  empty: no number read
    printf '\012\000\000\377'    #  2  10.0.0.255 with blanks
    printf '\000\000\000\000'    #  3  a"b\c: no number read
    printf '\000\000\000\000'    #  4  Shift-JIS text: no number read
    printf '\254\020\377\377'    #  5  172.16.255.255
    printf '\000\054\377\350'    #  6  256 300 -1 1000 modulo 256
    printf '\300\250\012\377'    #  7  010 is ten
    printf '\300\104\377\000'    #  8  192, separator "1", 68, separator "1", 255, no fourth
    printf '\012\001\002\003'    #  9  words after the fourth number
    printf '\001\002\003\004'    # 10
    printf '\000\000\000\000'    # 11  first number out of range: nothing read
    printf '\001\002\000\000'    # 12  third number missing
    printf '\000'                # end mark
} > edge.mac.bcast
{
    printf '%s' '255.255.255.255,192.168.1.255,, 10.0.0.255 ,a"b\c,'
    printf '%s' "$SJIS"
    printf '%s' ',172.16.255.255,256.300.-1.1000,192.168.010.255,192 168 1 255'
    printf '%s' ',10.1.2.3 main office,1.2.3.4,4294967296.1.1.1,1.2.x.4'
    printf '\r\n'
} > edge.etc.lst

# --- The settings store after a first run: the ten defaults, in order -------------------
{
    line REGEDIT4
    line ''
    line '[HKEY_CURRENT_USER\Software\Mirtland\Vorn]'
    line '"ReadFile"=dword:00000000'
    line '"FileName_Read"="iplist.txt"'
    line '"WriteFile_Win32"=dword:00000001'
    line '"FileName_Win32"="ipmsg32.reg"'
    line '"WriteFile_Win16"=dword:00000000'
    line '"FileName_Win16"="ipmsg16.reg"'
    line '"WriteFile_Mac"=dword:00000000'
    line '"FileName_Mac"="ip.bcast"'
    line '"WriteFile_Etc"=dword:00000000'
    line '"FileName_Etc"="ip.lst"'
    line ''
} > defaults.store.reg

# --- Not written here: regedit5.twelve.reg and regedit5.mixed.reg are exports of Wine's
# registry editor (regedit /e <file> HKEY_CURRENT_USER\Software\HSTools\IPMsg\BroadCast),
# UTF-16LE with a byte-order mark, kept as the editor wrote them. twelve: the Win32 file of
# the list 192.168.0.255 to 192.168.11.255 imported with regedit /s. mixed: keys made with
# reg add: 0 = 192.168.1.255 with a value "Comment" holding quotes and a backslash;
# 1 = 10.0.0.255 as REG_EXPAND_SZ with a REG_BINARY "Blob" of 48 bytes; 2 = 東京支社;
# 3 = a"b\c with a subkey 3\Sub; and a REG_DWORD "Count" in the BroadCast key itself.
