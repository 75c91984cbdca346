; The Windows installer of Tarvo (the updater's "windows-x86_64-nsis" kind).
;   makensis -DVERSION=0.1.28 -DTARVO_EXE=path\to\tarvo.exe -DTARVO_SERVER_EXE=path\to\tarvo-server.exe
;            -DTARVO_SHELL_DLL=path\to\tarvo-shell.dll -DWEBVIEW2_LOADER_DLL=path\to\WebView2Loader.dll
;            -DOUTFILE=tarvo_0.1.28_x64-setup.exe tarvo.nsi
; (scripts/build-windows.sh runs it.) The programs and the window's library are linked statically:
; they load nothing but Windows' own libraries, the WebView2 loader beside them and, through it,
; the Microsoft Edge WebView2 Runtime, which the installer looks for and offers when missing.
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
!ifndef TARVO_SHELL_DLL
  !error "TARVO_SHELL_DLL is required (-DTARVO_SHELL_DLL=…: the window, tarvo-shell.dll)"
!endif
!ifndef WEBVIEW2_LOADER_DLL
  !error "WEBVIEW2_LOADER_DLL is required (-DWEBVIEW2_LOADER_DLL=…: x64 WebView2Loader.dll of the SDK)"
!endif
!ifndef OUTFILE
  !define OUTFILE "tarvo_${VERSION}_x64-setup.exe"
!endif

; The Evergreen WebView2 Runtime's registration (per machine, or per user), read as the loader does.
!define WEBVIEW2_CLIENT "Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://developer.microsoft.com/microsoft-edge/webview2/"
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

; Writes one file, retrying while the program that holds it open is still closing.
!macro InstallFileRetrying ID NAME SOURCE
  StrCpy $4 0
  retry_${ID}:
  ClearErrors
  File "/oname=${NAME}" "${SOURCE}"
  ${If} ${Errors}
    IntOp $4 $4 + 1
    ${If} $4 < 20
      Sleep 500
      Goto retry_${ID}
    ${EndIf}
    Abort "${NAME} could not be written"
  ${EndIf}
!macroend

; $0 = 1 when the Evergreen runtime is registered with a version (per machine on 64-bit Windows
; under WOW6432Node, or per user), 0 otherwise.
Function WebView2Present
  StrCpy $0 0
  SetRegView 64
  ReadRegStr $1 HKLM "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}" "pv"
  SetRegView lastused
  ${If} $1 == ""
    ReadRegStr $1 HKCU "${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $1 != ""
  ${AndIf} $1 != "0.0.0.0"
    StrCpy $0 1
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
  !insertmacro InstallFileRetrying shell "tarvo-shell.dll" "${TARVO_SHELL_DLL}"
  !insertmacro InstallFileRetrying loader "WebView2Loader.dll" "${WEBVIEW2_LOADER_DLL}"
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
  ; The window needs the WebView2 Runtime (Windows 11 and current Windows 10 have it): told before
  ; the installer finishes, with Microsoft's download page offered. Silent installs (updates)
  ; do not ask.
  Call WebView2Present
  ${If} $0 == 0
    DetailPrint "Microsoft Edge WebView2 Runtime: não instalado"
    MessageBox MB_YESNO|MB_ICONEXCLAMATION "O Tarvo precisa do Microsoft Edge WebView2 Runtime, que não está instalado neste computador.$\r$\n$\r$\nDeseja abrir agora a página de instalação?" /SD IDNO IDNO webview2_done
    ExecShell "open" "${WEBVIEW2_DOWNLOAD}"
    webview2_done:
  ${EndIf}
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
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tarvo\Tarvo.lnk"
  RMDir "$SMPROGRAMS\Tarvo"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Tarvo"
SectionEnd
