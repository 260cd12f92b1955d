; The setup file of Vindora for Windows offices (makensis, Debian's nsis). It installs the program
; with what its window needs (files.nsh, made by installer/CMakeLists.txt), a Start-menu entry and
; an uninstaller, and writes nothing to the registry but its own uninstall entry: the program's
; settings stay those of the case-management product (SOFTWARE\Tavrex98).
;   makensis -DVERSION=... -DPROGRAM=vindora.exe -DREADME=README.txt -DFILES=files.nsh
;            -DOUTFILE=vindora-setup.exe vindora.nsi
; For all users (Program Files, the machine's Start menu and uninstall entry) when run by an
; administrator, else for the current user (its own AppData\Local\Programs, Start menu and
; entry); /AllUsers or /CurrentUser chooses, /S installs silently, /D=folder names the folder.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel highest

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vindora"

Name "Vindora ${VERSION}"
OutFile "${OUTFILE}"
ShowInstDetails show
ShowUninstDetails show

Var AllUsers

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 == "Admin"
        StrCpy $AllUsers 1
    ${Else}
        StrCpy $AllUsers 0
    ${EndIf}
    ${GetParameters} $1
    ClearErrors
    ${GetOptions} $1 "/CurrentUser" $2
    ${IfNot} ${Errors}
        StrCpy $AllUsers 0
    ${EndIf}
    ClearErrors
    ${GetOptions} $1 "/AllUsers" $2
    ${IfNot} ${Errors}
        ${If} $0 != "Admin"
            MessageBox MB_ICONSTOP "Inštalácia pre všetkých používateľov potrebuje práva správcu." /SD IDOK
            Abort
        ${EndIf}
        StrCpy $AllUsers 1
    ${EndIf}
    ${If} $AllUsers == 1
        SetShellVarContext all
        ${If} $INSTDIR == ""
            StrCpy $INSTDIR "$PROGRAMFILES64\Vindora"
        ${EndIf}
    ${Else}
        SetShellVarContext current
        ${If} $INSTDIR == ""
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Vindora"
        ${EndIf}
    ${EndIf}
FunctionEnd

Section "Vindora"
    SetOutPath "$INSTDIR"
    File "/oname=vindora.exe" "${PROGRAM}"
    File "/oname=README.txt" "${README}"
    !insertmacro VindoraInstallFiles
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ; Vindora.log goes to the current folder: the entry starts the program in the user's
    ; documents, which the user may write (Program Files is not).
    SetOutPath "$DOCUMENTS"
    CreateShortcut "$SMPROGRAMS\Vindora.lnk" "$INSTDIR\vindora.exe"
    SetOutPath "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Vindora"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The uninstaller belongs to the installation of the current user when that user's entry names
; its folder, else to the one for all users.
Function un.onInit
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        SetShellVarContext current
    ${Else}
        SetShellVarContext all
    ${EndIf}
FunctionEnd

; Only what the installer put there goes: files the office made in the folder stay.
Section "Uninstall"
    Delete "$INSTDIR\vindora.exe"
    Delete "$INSTDIR\README.txt"
    !insertmacro VindoraRemoveFiles
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Vindora.lnk"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ; A user's key of uninstall entries may have been made for this one.
    DeleteRegKey /ifempty SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall"
SectionEnd
