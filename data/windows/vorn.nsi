; The Windows installer: installs Vorn for the current user, without administrator
; rights, into %LOCALAPPDATA%\Programs\Vorn, with a Start-menu entry and an uninstaller
; registered for the user; with "/ALLUSERS" (run as administrator) for every user of the
; machine, into Program Files, registered in HKLM. Uninstalling removes the program's files
; and leaves the settings (HKCU\Software\Mirtland\Vorn) alone. "/S" installs and
; uninstalls silently. Explorer's "Open with" offers Vorn for text files (.txt), which it
; opens as the address list; no type is made Vorn's by default. The install folder goes at
; the end of the user's PATH (for all users: the machine's), so that vorngen runs from any
; command prompt opened afterwards; uninstalling takes it out again and leaves the rest of
; the PATH as it was. A PATH longer than NSIS's strings hold (NSIS_MAX_STRLEN) is left
; alone, and the log says so. The entry in the list of installed programs links to the
; project's home page (help, about).
;
; An earlier installation of the same kind (per user, or for all users) is removed first by
; its own uninstaller, so that no file of it stays beside the new ones; the settings stay.
; While Vorn runs from the installation, the installer asks for it to be closed (silent:
; ends with status 3, changing nothing).
;
; "Uninstall.exe /S _?=<folder>" (the QuietUninstallString) returns once the program's
; files are removed; the uninstaller itself and the empty folder go a moment after it ends.
;
; Built by scripts/package-windows.sh, which defines:
;   VERSION   the program's version ("0.70")
;   STAGE     the folder holding the files to install
;   FILES     an include file with the install and remove commands of those files
;   OUTFILE   the installer to write
;   ICON      the program's icon (.ico)
;   SIZE_KB   the installed size, in KiB
;   HOMEPAGE  the project's home page
; and, to sign the uninstaller that the installer carries, SIGN_COMMAND: a command that
; signs the file it is given in place (scripts/sign-windows.sh).

; A 64-bit installer for a 64-bit program (Wine here runs 64-bit programs only).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"

!ifdef SIGN_COMMAND
!uninstfinalize '${SIGN_COMMAND} "%1"' = 0
!endif

!define PRODUCT "Vorn"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorn"
; "Open with" for text files: a ProgID of the program's own, listed among the type's others
; (OpenWithProgids) and never made its default, and the program's entry among the
; applications, for the list of other programs.
!define CLASSES "Software\Classes"
!define PROGID "Mirtland.Vorn.List"
!define APP_KEY "${CLASSES}\Applications\vorn.exe"
!define OPEN_WITH_KEY "${CLASSES}\.txt\OpenWithProgids"
; SHChangeNotify's SHCNE_ASSOCCHANGED: Explorer reads the associations again.
!define SHCNE_ASSOCCHANGED 0x08000000
; The environments that hold the PATH: the user's, and the machine's for all users.
!define USER_ENVIRONMENT "Environment"
!define MACHINE_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; The longest PATH that the install folder is added to, with a separator and the string's end.
!define /math PATH_ROOM ${NSIS_MAX_STRLEN} - 2

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; No InstallDir: .onInit picks the folder, unless "/D=" named one.
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1041 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1041 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "FileDescription" "Vorn ${VERSION} のセットアップ"
VIAddVersionKey /LANG=1041 "LegalCopyright" "Copyright (C) 2026 The Vorn developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\vorn.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "English"

; The exit status of a silent run that found Vorn running.
!define EXIT_RUNNING 3
; The exit status when the installation for all users is asked for without administrator
; rights (ERROR_ELEVATION_REQUIRED).
!define EXIT_ELEVATION 740

Var AllUsers ; 1: for all users (HKLM, Program Files); empty: for the current user
Var PathValue ; the PATH of the kind of installation, as the registry holds it
Var PathRead  ; "whole", "absent", or "long" when it is more than NSIS's strings hold
Var PathLeft  ; the PATH without the install folder
Var PathTaken ; how many of its elements named the install folder

; $2 becomes 1 when FILE is there and cannot be opened for writing.
!macro VORN_CHECK_LOCKED file
    ${If} ${FileExists} "${file}"
        ClearErrors
        FileOpen $1 "${file}" a
        ${If} ${Errors}
            StrCpy $2 1
        ${Else}
            FileClose $1
        ${EndIf}
    ${EndIf}
!macroend

; Removes KEY of SHCTX when it holds no key and no value, as one made only for ours does.
!macro VORN_REMOVE_IF_EMPTY key
    EnumRegKey $0 SHCTX "${key}" 0
    EnumRegValue $1 SHCTX "${key}" 0
    ${If} $0 == ""
    ${AndIf} $1 == ""
        ClearErrors
        ReadRegStr $1 SHCTX "${key}" ""
        ${If} ${Errors} ; no default value either
            DeleteRegKey /ifempty SHCTX "${key}"
        ${EndIf}
    ${EndIf}
!macroend

; The functions that installer and uninstaller share, the latter's named "un.".
!macro VORN_FUNCTIONS prefix
; Reads the PATH of the kind of installation into PathValue and PathRead.
Function ${prefix}ReadPath
    ClearErrors
    ${If} $AllUsers == 1
        ReadRegStr $PathValue HKLM "${MACHINE_ENVIRONMENT}" "Path"
    ${Else}
        ReadRegStr $PathValue HKCU "${USER_ENVIRONMENT}" "Path"
    ${EndIf}
    StrCpy $PathRead "whole"
    ${IfNot} ${Errors}
        Return
    ${EndIf}
    ; No value, or one too long to read: the names of the key's values tell which.
    StrCpy $PathRead "absent"
    StrCpy $1 0
    ${Do}
        ${If} $AllUsers == 1
            EnumRegValue $0 HKLM "${MACHINE_ENVIRONMENT}" $1
        ${Else}
            EnumRegValue $0 HKCU "${USER_ENVIRONMENT}" $1
        ${EndIf}
        ${If} $0 == ""
            ${Break}
        ${ElseIf} $0 == "Path"
            StrCpy $PathRead "long"
            ${Break}
        ${EndIf}
        IntOp $1 $1 + 1
    ${Loop}
FunctionEnd

; PathLeft: PathValue without the elements that name the install folder (with a backslash
; at its end or without, in any case), every other element as it was, empty ones too;
; PathTaken: how many there were.
Function ${prefix}PathWithoutInstallFolder
    StrCpy $PathLeft ""
    StrCpy $PathTaken 0
    StrCpy $0 "" ; the element read so far
    StrCpy $1 0  ; the index of the next character
    StrCpy $3 0  ; the elements kept
    ${Do}
        StrCpy $2 $PathValue 1 $1
        ${If} $2 == ";"
        ${OrIf} $2 == ""
            ${If} $0 == $INSTDIR
            ${OrIf} $0 == "$INSTDIR\"
                IntOp $PathTaken $PathTaken + 1
            ${Else}
                ${If} $3 > 0
                    StrCpy $PathLeft "$PathLeft;"
                ${EndIf}
                StrCpy $PathLeft "$PathLeft$0"
                IntOp $3 $3 + 1
            ${EndIf}
            ${If} $2 == ""
                ${Break}
            ${EndIf}
            StrCpy $0 ""
        ${Else}
            StrCpy $0 "$0$2"
        ${EndIf}
        IntOp $1 $1 + 1
    ${Loop}
FunctionEnd

; Writes PathValue as the PATH of the kind of installation (REG_EXPAND_SZ, so that its
; %variables% stay), or removes the value when it is empty, and tells the programs that
; listen (Explorer) that the environment changed.
Function ${prefix}WritePath
    ${If} $AllUsers == 1
        ${If} $PathValue == ""
            DeleteRegValue HKLM "${MACHINE_ENVIRONMENT}" "Path"
        ${Else}
            WriteRegExpandStr HKLM "${MACHINE_ENVIRONMENT}" "Path" $PathValue
        ${EndIf}
    ${Else}
        ${If} $PathValue == ""
            DeleteRegValue HKCU "${USER_ENVIRONMENT}" "Path"
        ${Else}
            WriteRegExpandStr HKCU "${USER_ENVIRONMENT}" "Path" $PathValue
        ${EndIf}
    ${EndIf}
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

; Whether vorn.exe or vorngen.exe of the folder on the stack is running: a running
; program's file cannot be opened for writing. Leaves 1 or 0 on the stack.
Function ${prefix}IsRunning
    Exch $0 ; the folder
    Push $1
    Push $2
    StrCpy $2 0
    !insertmacro VORN_CHECK_LOCKED "$0\vorn.exe"
    !insertmacro VORN_CHECK_LOCKED "$0\vorngen.exe"
    StrCpy $0 $2
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; Waits while Vorn of the folder on the stack runs, asking the user to close it; on Cancel,
; or at once when silent, ends the run with status EXIT_RUNNING.
Function ${prefix}RequireClosed
    Exch $0
    Push $1
    ${Do}
        Push $0
        Call ${prefix}IsRunning
        Pop $1
        ${If} $1 == 0
            ${Break}
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(VornRunning)" /SD IDCANCEL IDRETRY retry
        SetErrorLevel ${EXIT_RUNNING}
        Quit
        retry:
    ${Loop}
    Pop $1
    Pop $0
FunctionEnd

; The shell folders and HKLM or HKCU (SHCTX) of the chosen kind of installation; for all
; users only with administrator rights.
Function ${prefix}UseContext
    ${If} $AllUsers == 1
        System::Call 'shell32::IsUserAnAdmin() i .r0'
        ${If} $0 == 0
            MessageBox MB_OK|MB_ICONSTOP "$(VornNeedsAdmin)" /SD IDOK
            SetErrorLevel ${EXIT_ELEVATION}
            Quit
        ${EndIf}
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
FunctionEnd
!macroend
!insertmacro VORN_FUNCTIONS ""
!insertmacro VORN_FUNCTIONS "un."

LangString VornRunning 1041 "Vorn が実行中です。Vorn を終了してから [再試行] を押してください。"
LangString VornRunning 1033 "Vorn is running. Close Vorn, then choose Retry."
LangString VornNeedsAdmin 1041 "すべてのユーザー用のインストール (/ALLUSERS) には管理者の権限が必要です。管理者として実行してください。"
LangString VornNeedsAdmin 1033 "Installing for all users (/ALLUSERS) needs administrator rights. Run the installer as administrator."
LangString VornOlderFailed 1041 "以前のバージョンを削除できませんでした。"
LangString VornOlderFailed 1033 "The earlier version could not be removed."
LangString VornPathTooLong 1041 "PATH が長すぎるため変更しません。"
LangString VornPathTooLong 1033 "The PATH is too long to be changed: it is left as it is."

Function .onInit
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/ALLUSERS" $1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
    ${EndIf}
    Call UseContext
    ${If} $INSTDIR == ""
        ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${EndIf}
    ${If} $INSTDIR == ""
        ${If} $AllUsers == 1
            StrCpy $INSTDIR "$PROGRAMFILES64\Vorn"
        ${Else}
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Vorn"
        ${EndIf}
    ${EndIf}
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
        Push $0
        Call RequireClosed
    ${EndIf}
FunctionEnd

; The earlier installation of this kind, removed by its own uninstaller run from a copy, so
; that it removes its Uninstall.exe too and ExecWait sees its end.
Function RemoveOlder
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == ""
    ${OrIfNot} ${FileExists} "$0\Uninstall.exe"
        Return
    ${EndIf}
    Push $0
    Call RequireClosed
    DetailPrint "$0\Uninstall.exe /S"
    InitPluginsDir
    CopyFiles /SILENT "$0\Uninstall.exe" "$PLUGINSDIR\older-uninstall.exe"
    ClearErrors
    ExecWait '"$PLUGINSDIR\older-uninstall.exe" /S _?=$0' $1
    ${If} ${Errors}
    ${OrIf} $1 != 0
        MessageBox MB_OK|MB_ICONSTOP "$(VornOlderFailed)" /SD IDOK
        Abort
    ${EndIf}
    Delete "$PLUGINSDIR\older-uninstall.exe"
    Delete "$0\Uninstall.exe"
    RMDir "$0"
FunctionEnd

; The uninstaller serves the kind of installation it belongs to: for all users when HKLM
; registers its folder.
Function un.onInit
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} $0 == $INSTDIR
        StrCpy $AllUsers 1
    ${EndIf}
    Call un.UseContext
    Push $INSTDIR
    Call un.RequireClosed
FunctionEnd

Section "Vorn" SecMain
    SectionIn RO
    Push $INSTDIR
    Call RequireClosed
    Call RemoveOlder
    SetOutPath "$INSTDIR"
    !define INSTALL_FILES
    !include "${FILES}"
    !undef INSTALL_FILES

    WriteUninstaller "$INSTDIR\Uninstall.exe"
    ; The entry starts the program where relative names (the list read at start-up, the
    ; files a run writes) land among the user's files, not among the program's: for the
    ; user, in their Documents; for all users in the program's own folder, the same for
    ; each of them, which vorn.exe started with nothing to open leaves for the Documents of
    ; whoever started it (this installer's $DOCUMENTS would be the shared Public Documents).
    ${If} $AllUsers == 1
        SetOutPath "$INSTDIR"
    ${Else}
        SetOutPath "$DOCUMENTS"
    ${EndIf}
    CreateShortcut "$SMPROGRAMS\Vorn.lnk" "$INSTDIR\vorn.exe" "" "$INSTDIR\vorn.exe" 0
    SetOutPath "$INSTDIR"

    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vorn.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "The Vorn developers"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "HelpLink" "${HOMEPAGE}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    ; Run in place ("_?="), the uninstaller is waited for; copied to the temporary folder
    ; (the default), it returns at once.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
        '"$INSTDIR\Uninstall.exe" /S _?=$INSTDIR'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}

    ; "Open with": vorn.exe FILE loads that list at start-up.
    WriteRegStr SHCTX "${CLASSES}\${PROGID}" "" "Vorn アドレスリスト"
    WriteRegStr SHCTX "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\vorn.exe,0"
    WriteRegStr SHCTX "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\vorn.exe" "%1"'
    WriteRegStr SHCTX "${OPEN_WITH_KEY}" "${PROGID}" ""
    WriteRegStr SHCTX "${APP_KEY}" "FriendlyAppName" "${PRODUCT}"
    WriteRegStr SHCTX "${APP_KEY}\SupportedTypes" ".txt" ""
    WriteRegStr SHCTX "${APP_KEY}\shell\open\command" "" '"$INSTDIR\vorn.exe" "%1"'
    System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'

    ; vorngen from any command prompt: the install folder at the end of the PATH, once.
    Call ReadPath
    ${If} $PathRead == "long"
        DetailPrint "$(VornPathTooLong)"
    ${Else}
        Call PathWithoutInstallFolder
        ${If} $PathTaken == 0
            StrLen $0 $PathValue
            StrLen $1 $INSTDIR
            IntOp $0 $0 + $1
            ${If} $0 >= ${PATH_ROOM}
                DetailPrint "$(VornPathTooLong)"
            ${Else}
                ${If} $PathValue == ""
                    StrCpy $PathValue $INSTDIR
                ${ElseIf} $PathValue == ";"
                    StrCpy $PathValue "$PathValue$INSTDIR"
                ${Else}
                    StrCpy $0 $PathValue 1 -1
                    ${If} $0 == ";"
                        StrCpy $PathValue "$PathValue$INSTDIR"
                    ${Else}
                        StrCpy $PathValue "$PathValue;$INSTDIR"
                    ${EndIf}
                ${EndIf}
                Call WritePath
            ${EndIf}
        ${EndIf}
    ${EndIf}
SectionEnd

; Only the files this installer put there go: the folder may hold the user's own (a list,
; the files a run wrote), and then it stays. The settings stay, also when an installer
; runs this for an upgrade.
Section "Uninstall"
    !define REMOVE_FILES
    !include "${FILES}"
    !undef REMOVE_FILES
    Delete "$SMPROGRAMS\Vorn.lnk"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ; "Open with" goes; the type's own key and its other programs stay.
    DeleteRegKey SHCTX "${CLASSES}\${PROGID}"
    DeleteRegKey SHCTX "${APP_KEY}"
    DeleteRegValue SHCTX "${OPEN_WITH_KEY}" "${PROGID}"
    !insertmacro VORN_REMOVE_IF_EMPTY "${OPEN_WITH_KEY}"
    !insertmacro VORN_REMOVE_IF_EMPTY "${CLASSES}\.txt"
    System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
    ; The install folder out of the PATH; the rest of it stays as it was.
    Call un.ReadPath
    ${If} $PathRead == "whole"
        Call un.PathWithoutInstallFolder
        ${If} $PathTaken > 0
            StrCpy $PathValue $PathLeft
            Call un.WritePath
        ${EndIf}
    ${ElseIf} $PathRead == "long"
        DetailPrint "$(VornPathTooLong)"
    ${EndIf}
    ${If} $EXEPATH == "$INSTDIR\Uninstall.exe"
        ; Run in place ("_?="): a running program's file cannot be deleted. A hidden command
        ; interpreter deletes it, and the folder when empty, once this process has ended. It
        ; starts elsewhere: a process's current folder cannot be removed.
        SetOutPath "$TEMP"
        ExecShell "" "$SYSDIR\cmd.exe" '/d /q /c for /l %i in (1,1,60) do (ping -n 2 127.0.0.1 >nul & del /f /q "$INSTDIR\Uninstall.exe" 2>nul & if not exist "$INSTDIR\Uninstall.exe" rmdir "$INSTDIR" 2>nul & if not exist "$INSTDIR\Uninstall.exe" exit)' SW_HIDE
    ${Else}
        Delete "$INSTDIR\Uninstall.exe"
        RMDir "$INSTDIR"
    ${EndIf}
SectionEnd
