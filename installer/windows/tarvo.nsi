; The Windows installer of Tarvo (the updater's "windows-x86_64-nsis" kind).
;   makensis -DVERSION=0.1.28 -DTARVO_EXE=path\to\tarvo.exe -DTARVO_SERVER_EXE=path\to\tarvo-server.exe
;            -DOUTFILE=tarvo_0.1.28_x64-setup.exe tarvo.nsi
; Both programs are linked statically: they load nothing but Windows' own libraries.
; Installed per user, so that an update needs no administrator prompt. Run by the updater as
;   tarvo_…-setup.exe /UPDATE /ARGS <the program's own arguments>
; it installs without asking and then starts the new version with those arguments.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "StrFunc.nsh"
${StrStr}

!ifndef VERSION
  !error "VERSION is required (-DVERSION=…)"
!endif
!ifndef TARVO_EXE
  !error "TARVO_EXE is required (-DTARVO_EXE=…)"
!endif
!ifndef TARVO_SERVER_EXE
  !error "TARVO_SERVER_EXE is required (-DTARVO_SERVER_EXE=…)"
!endif
!ifndef OUTFILE
  !define OUTFILE "tarvo_${VERSION}_x64-setup.exe"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvo"

Name "Tarvo"
Caption "Tarvo ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tarvo"
InstallDirRegKey HKCU "Software\Tarvo" "InstallDir"
RequestExecutionLevel user
ShowInstDetails nevershow

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var IsUpdate
Var RestartArgs

Function .onInit
  StrCpy $IsUpdate 0
  StrCpy $RestartArgs ""
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/UPDATE" $1
  ${IfNot} ${Errors}
    StrCpy $IsUpdate 1
    SetSilent silent
    ; Everything after "/ARGS " is handed to the new version unchanged.
    ${StrStr} $2 $0 "/ARGS"
    ${If} $2 != ""
      StrCpy $RestartArgs $2 "" 5
      ; One separating space is dropped.
      StrCpy $3 $RestartArgs 1
      ${If} $3 == " "
        StrCpy $RestartArgs $RestartArgs "" 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Tarvo"
  SetOutPath "$INSTDIR"
  ; The running program (and the local server it ends with it) may still be closing when an
  ; update starts: retry for a few seconds.
  StrCpy $4 0
  retry:
  ClearErrors
  File "/oname=tarvo.exe" "${TARVO_EXE}"
  ${If} ${Errors}
    IntOp $4 $4 + 1
    ${If} $4 < 20
      Sleep 500
      Goto retry
    ${EndIf}
    Abort "tarvo.exe could not be written"
  ${EndIf}
  StrCpy $4 0
  retry_server:
  ClearErrors
  File "/oname=tarvo-server.exe" "${TARVO_SERVER_EXE}"
  ${If} ${Errors}
    IntOp $4 $4 + 1
    ${If} $4 < 20
      Sleep 500
      Goto retry_server
    ${EndIf}
    Abort "tarvo-server.exe could not be written"
  ${EndIf}
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Tarvo"
  CreateShortcut "$SMPROGRAMS\Tarvo\Tarvo.lnk" "$INSTDIR\tarvo.exe"
  WriteRegStr HKCU "Software\Tarvo" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tarvo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tarvo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarvo.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function .onInstSuccess
  ${If} $IsUpdate == 1
    Exec '"$INSTDIR\tarvo.exe" $RestartArgs'
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\tarvo.exe"
  Delete "$INSTDIR\tarvo-server.exe"
  Delete "$INSTDIR\tarvo-shell.dll"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tarvo\Tarvo.lnk"
  RMDir "$SMPROGRAMS\Tarvo"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Tarvo"
SectionEnd
